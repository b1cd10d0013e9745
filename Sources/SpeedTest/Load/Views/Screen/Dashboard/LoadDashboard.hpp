#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "Base/ObserverList.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"
#include "SpeedTest/Load/LoadSettings/LoadPanelMode.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadChartWindow.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadDashboardContent.hpp"

class QBoxLayout;
class QVBoxLayout;

namespace kestrava {

class LoadEventsCard;
class LoadFailuresCard;
class LoadKPIGrid;
class LoadProbeSideCard;
class LoadStatusStrip;
class LoadTestModel;
class LoadTimelineCard;
class PathMapSection;

// Where a load run is watched live and the last finished run is shown
// afterwards: the status strip and figure tiles (or the summary card), the
// timeline card with its chart window, the failures and probe-side cards
// and the events; the idle hint before any run. Only reads the model, on
// the main thread; redraws once per batch of model changes. The model must
// outlive the dashboard.
class LoadDashboard : public QWidget {
    Q_OBJECT
public:
    // Makers of the pieces other views provide; without one the slot stays empty.
    using SummaryMaker = std::function<QWidget*(const LoadRunSummary& run, bool isFromHistory)>;
    using IdleHintMaker = std::function<QWidget*(LoadPanelMode panel)>;

    static constexpr LoadChartWindow initialWindow = LoadChartWindow::fiveMinutes;

    explicit LoadDashboard(LoadTestModel& model, QWidget* parent = nullptr);
    ~LoadDashboard() override;
    LoadDashboard(const LoadDashboard&) = delete;
    LoadDashboard& operator=(const LoadDashboard&) = delete;

    void setSummaryMaker(SummaryMaker maker);
    void setIdleHintMaker(IdleHintMaker maker);

    LoadChartWindow window() const { return window_; }
    void setWindow(LoadChartWindow window);
    // Reads the model now rather than at the next turn of the event loop.
    void refresh();

    LoadStatusStrip* statusStrip() const { return strip_; }
    LoadKPIGrid* figureGrid() const { return grid_; }
    PathMapSection* pathMapSection() const { return pathMap_; }
    QWidget* summaryCard() const { return summary_; }
    QWidget* idleHint() const { return idleHint_; }
    LoadTimelineCard* timelineCard() const { return timeline_; }
    LoadFailuresCard* failuresCard() const { return failures_; }
    LoadProbeSideCard* probeSideCard() const { return probeSide_; }
    LoadEventsCard* eventsCard() const { return events_; }
    // The samples the charts were last given.
    std::size_t chartedSamples() const { return charted_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ChartKey {
        std::uint64_t samples = 0;
        std::uint64_t events = 0;
        bool live = true;
        // Which summary: runs may share an id, so the count of summaries shown.
        std::optional<std::uint64_t> summary;
        LoadChartWindow window = initialWindow;
        LoadModeChoice mode = LoadModeChoice::concurrent;
        std::optional<double> threshold;
        std::optional<double> peakDown;
        std::optional<double> peakUp;
        friend bool operator==(const ChartKey&, const ChartKey&) = default;
    };

    using MarksKey = std::tuple<std::uint64_t, bool, std::optional<std::uint64_t>>;

    void schedule();
    void refreshCharts(const LoadDashboardInputs& in);
    void refreshSlots(const LoadDashboardInputs& in);
    void arrange(int width);

    LoadTestModel& model_;
    std::vector<std::pair<int, ObserverList::Token>> observers_;
    bool pending_ = false;
    std::uint64_t samplesChanged_ = 0;
    std::uint64_t eventsChanged_ = 0;
    std::uint64_t summariesChanged_ = 0;
    LoadChartWindow window_ = initialWindow;
    std::optional<ChartKey> charts_;
    std::optional<std::pair<MarksKey, std::vector<LoadEvent>>> marks_;
    std::size_t charted_ = 0;
    SummaryMaker summaryMaker_;
    IdleHintMaker idleHintMaker_;
    std::optional<std::pair<std::uint64_t, bool>> summaryShown_;
    std::optional<LoadPanelMode> idleHintShown_;
    std::optional<PathMap> mapShown_;

    QVBoxLayout* column_;
    LoadStatusStrip* strip_;
    LoadKPIGrid* grid_;
    PathMapSection* pathMap_ = nullptr;
    QWidget* summary_ = nullptr;
    LoadTimelineCard* timeline_;
    QWidget* cardsRow_;
    QBoxLayout* cardsLayout_;
    LoadFailuresCard* failures_;
    LoadProbeSideCard* probeSide_;
    LoadEventsCard* events_;
    QWidget* idleHint_ = nullptr;
};

}  // namespace kestrava
