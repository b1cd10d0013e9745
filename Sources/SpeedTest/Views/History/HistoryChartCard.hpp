#pragma once
#include <vector>

#include "DesignSystem/Card.hpp"
#include "DesignSystem/Charts/ChartContent.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

class ChartView;
class TextLabel;

// Download and upload of every shown test over time: one series per kind and
// direction, LAN series dashed with square points.
class HistoryChartCard : public Card {
    Q_OBJECT
public:
    explicit HistoryChartCard(QWidget* parent = nullptr);

    void setResults(const std::vector<SpeedTestResult>& results);
    // `width`: the chart's, for the number of time ticks; 0 for a wide one.
    static ChartContent makeSpec(const std::vector<SpeedTestResult>& results, int width = 0);
    // How many ticks to ask of a time axis over `spanSeconds` at `width`.
    static int xTicks(double spanSeconds, bool dayLabels, int width);
    ChartView* chart() const { return chart_; }
    TextLabel* dashNote() const { return dashNote_; }
    TextLabel* axisTitle() const { return axisTitle_; }
    TextLabel* noteBelow() const { return noteBelow_; }
    // Below this card width the dash note moves from the header to under the chart.
    static constexpr int noteBelowWidth = 620;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeNote();
    void fitTicks();

    ChartView* chart_;
    TextLabel* dashNote_;
    TextLabel* axisTitle_ = nullptr;
    TextLabel* noteBelow_ = nullptr;
    bool bothKinds_ = false;
    bool dayLabels_ = false;
};

}  // namespace kestrava
