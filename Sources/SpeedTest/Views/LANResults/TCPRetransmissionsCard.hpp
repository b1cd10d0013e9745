#pragma once
#include <optional>
#include <string>

#include "DesignSystem/Card.hpp"
#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

class QualityBadge;
class TextLabel;

// How many TCP segments each side had to send again, graded against the
// practical limit of a wired or a wireless path.
class TCPRetransmissionsCard : public Card {
    Q_OBJECT
public:
    explicit TCPRetransmissionsCard(const SpeedTestResult& result, QWidget* parent = nullptr);

    // Both ends wired (an end that does not say counts as wired).
    static bool wired(const SpeedTestResult& result);
    static double threshold(const SpeedTestResult& result) { return wired(result) ? 0.1 : 1; }
    static Quality grade(double percent, const SpeedTestResult& result);
    static std::string interpretation(const SpeedTestResult& result);
    static std::string detail(const std::optional<SpeedTestResult::Transfer>& transfer);
    static std::string footnote();

    QualityBadge* badge() const { return badge_; }
    // The value and detail texts of a direction's row.
    QString value(SpeedDirection direction) const;
    QString detailText(SpeedDirection direction) const;

private:
    QWidget* row(const SpeedTestResult& result, SpeedDirection direction);

    QualityBadge* badge_ = nullptr;
    TextLabel* values_[2] = {nullptr, nullptr};
    TextLabel* details_[2] = {nullptr, nullptr};
};

}  // namespace kestrava
