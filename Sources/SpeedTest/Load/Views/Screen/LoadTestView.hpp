#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

class QBoxLayout;
class QVBoxLayout;

namespace kestrava {

class ProbeSearchRounds;
class InlineNotice;
class LANSpeedModel;
class LoadControlPanel;
class LoadDashboard;
class LoadHistoryList;
class LoadIdleHint;
class LoadModelWatch;
class LoadStartButton;
class LoadTargetCard;
class LoadTestModel;
class NetworkSelection;
class ProbeUpdateCenter;
class UserDefaults;
struct LoadReportServices;

// The load-test page ("Bombardeio"): the target card, the notices that say
// why a run cannot start or what goes wrong in one, the control panel beside
// (or under) the live dashboard, earlier runs and the method note. While
// shown it keeps the probe list fresh, quietly, and never during a run.
class LoadTestView : public PageScaffold {
    // No Q_OBJECT: moc cannot read the C++20 headers of the models.
public:
    static constexpr const char* selectedProbeKey = "load.selectedProbe";
    using OnExportProbe = std::function<void(ProbePackage)>;

    // The pauses of the discovery loop.
    struct Pacing {
        std::chrono::milliseconds fast{std::chrono::seconds(5)};
        std::chrono::milliseconds slow{std::chrono::seconds(15)};
    };

    LoadTestView(LoadTestModel& model, LANSpeedModel& lan, NetworkSelection& selection, UserDefaults& defaults,
                 OnExportProbe onExportProbe = {}, ProbeUpdateCenter* updates = nullptr, QWidget* parent = nullptr);
    LoadTestView(LoadTestModel& model, LANSpeedModel& lan, NetworkSelection& selection, UserDefaults& defaults,
                 OnExportProbe onExportProbe, ProbeUpdateCenter* updates, Pacing pacing, QWidget* parent = nullptr);
    ~LoadTestView() override;

    // The remembered probe when listed, else the LAN model's choice, else the
    // first ready probe, else the first.
    std::optional<DiscoveredProbe> selectedProbe() const;
    std::string selectedProbeText() const;
    void chooseProbe(const DiscoveredProbe& probe);
    bool canStart() const;
    // Starts against the target unless a guard fails; silent then.
    void start();
    std::chrono::milliseconds nextPause() const;
    bool isSideBySide() const { return sideBySide_; }

    LoadTargetCard* targetCard() const { return card_; }
    LoadControlPanel* controlPanel() const { return panel_; }
    // The stop beside the run's status, shown while a run goes on whenever
    // the panel's own button is out of view: always when stacked, where it
    // lies below the dashboard; side by side when the page is scrolled or
    // the window too short for it (the Expert panel is taller than most).
    LoadStartButton* runStopButton() const { return runStop_; }
    // Whether the panel's own button lies wholly within the page's viewport.
    bool panelStopInView() const;
    QWidget* dashboardSlot() const { return dashboard_; }
    LoadDashboard* dashboard() const { return dashboardView_; }
    // The how-to card the dashboard shows before a run, if shown.
    LoadIdleHint* idleHint() const;
    QWidget* historySlot() const { return history_; }
    LoadHistoryList* historyList() const { return historyView_; }
    // The notices shown now, in order, with any help block under them.
    const std::vector<InlineNotice*>& notices() const { return notices_; }
    QWidget* updateHelp() const { return help_; }
    QWidget* workArea() const { return work_; }
    ScreenTask* discovery() const { return task_; }

    // With the desktop's services the finished run shows its summary card
    // and earlier runs are listed; the services must outlive the screen.
    void setReportServices(const LoadReportServices& services);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshNotices();
    void refreshLayout();
    void refreshHistory();
    void refreshRunStop();
    void revealStatus();
    void scheduleReadingOrder();

    LoadTestModel& model_;
    LANSpeedModel& lan_;
    NetworkSelection& selection_;
    UserDefaults& defaults_;
    OnExportProbe onExportProbe_;
    Pacing pacing_;
    std::vector<std::pair<int, ObserverList::Token>> lanTokens_;
    std::unique_ptr<LoadModelWatch> watch_;
    ObserverList::Token selectedToken_ = 0, interfacesToken_ = 0, historyToken_ = 0;

    LoadTargetCard* card_;
    QWidget* noticeBox_;
    QVBoxLayout* noticeSlot_;
    std::vector<InlineNotice*> notices_;
    QWidget* help_ = nullptr;
    std::string noticeKey_;
    QWidget* work_;
    QBoxLayout* workLayout_;
    LoadControlPanel* panel_ = nullptr;
    LoadStartButton* runStop_ = nullptr;
    bool wasRunning_ = false;
    bool orderPending_ = false;
    QWidget* dashboard_;
    QVBoxLayout* dashboardLayout_;
    LoadDashboard* dashboardView_ = nullptr;
    QWidget* history_;
    QVBoxLayout* historyLayout_;
    LoadHistoryList* historyView_ = nullptr;
    bool sideBySide_ = true;
    double contentWidth_ = 1000;
    std::unique_ptr<ProbeSearchRounds> rounds_;
    ScreenTask* task_;
};

}  // namespace kestrava
