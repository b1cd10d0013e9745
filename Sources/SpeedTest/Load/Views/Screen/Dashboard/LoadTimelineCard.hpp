#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadChartWindow.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadDashboardContent.hpp"

class QAbstractButton;
class QBoxLayout;
class QVBoxLayout;

namespace kestrava {

class LoadChartSection;
class LoadChartView;

// The "Linha do tempo" card: the window choice as four checkable buttons,
// then the connections and latency charts at full width and the failures
// and throughput charts side by side (stacked when narrow).
class LoadTimelineCard : public Card {
    Q_OBJECT
public:
    struct Charts {
        LoadModeChoice mode = LoadModeChoice::concurrent;
        std::vector<LoadEvent> marks;
        std::optional<double> threshold;
        std::optional<double> peakDown;
        std::optional<double> peakUp;
        LoadChartFrame frame = LoadChartFrame::live;
    };
    enum Chart { connections, latency, failures, throughput };

    explicit LoadTimelineCard(QWidget* parent = nullptr);

    // Called with the window the user picks.
    void onWindowChosen(std::function<void(LoadChartWindow)> chosen) { chosen_ = std::move(chosen); }
    void showWindow(LoadChartWindow window);
    QAbstractButton* windowButton(LoadChartWindow window) const;
    // The charts of these samples, already cut to the window.
    void setCharts(const std::vector<LoadSample>& visible, const Charts& charts);

    LoadChartView* chart(Chart which) const { return views_[which]; }
    LoadChartSection* section(Chart which) const { return sections_[which]; }
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Frame {
        std::string title;
        std::vector<LoadDashboardContent::LegendItem> legend;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    void frame(Chart which, Frame f);
    void arrange(int width);

    std::function<void(LoadChartWindow)> chosen_;
    std::array<QAbstractButton*, 4> buttons_{};
    std::array<QWidget*, 4> holders_{};
    std::array<LoadChartSection*, 4> sections_{};
    std::array<LoadChartView*, 4> views_{};
    std::array<std::optional<Frame>, 4> frames_;
    QBoxLayout* pair_ = nullptr;
};

}  // namespace kestrava
