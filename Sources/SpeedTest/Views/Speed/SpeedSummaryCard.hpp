#pragma once
#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <optional>

class QLabel;

namespace kestrava {

class ComparisonRow;

// The first card under a finished test: its narrative, the comparison with
// the previous comparable test, and the warnings it recorded.
class SpeedSummaryCard : public Card {
public:
    SpeedSummaryCard(const SpeedTestResult& result, const std::optional<SpeedTestResult>& previous, bool isFromHistory,
                     QWidget* parent = nullptr);

    QLabel* summary() const { return summary_; }
    ComparisonRow* comparison() const { return comparison_; }
    int warningCount() const { return warnings_; }

private:
    QLabel* summary_;
    ComparisonRow* comparison_ = nullptr;
    int warnings_ = 0;
};

}  // namespace kestrava
