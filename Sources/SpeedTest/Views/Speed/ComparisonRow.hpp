#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/Speed/Logic/ComparisonChip.hpp"

#include <QWidget>
#include <vector>

namespace kestrava {

class TextLabel;

// The comparison with the previous test: a caption naming it and a chip per
// figure that can be compared (download, upload, ping).
class ComparisonRow : public QWidget {
public:
    ComparisonRow(const SpeedTestResult& current, const SpeedTestResult& previous, QWidget* parent = nullptr);

    TextLabel* caption() const { return caption_; }
    const std::vector<ComparisonChip>& chips() const { return chips_; }
    const std::vector<QWidget*>& chipViews() const { return views_; }

private:
    class Chip;
    TextLabel* caption_;
    std::vector<ComparisonChip> chips_;
    std::vector<QWidget*> views_;
};

}  // namespace kestrava
