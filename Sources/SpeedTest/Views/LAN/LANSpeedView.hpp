#pragma once
#include "Base/ObserverList.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/Runtime/ScreenTask.hpp"
#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "SpeedTest/Views/LAN/Logic/LANScreenState.hpp"
#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace kestrava {

class ProbeSearchRounds;
class HelpDisclosure;
class LANSpeedModel;
class MethodNote;
class ModelWatch;
class NetworkSelection;
class ProbeProblemCard;
class ProbeTargetCard;
class ProbeUpdateCenter;
class SpeedHeroCard;
class SpeedHistory;
class SpeedMetricsGrid;

// What the LAN screen reaches outside itself; tests replace the desktop's parts.
struct LANSpeedViewOptions {
    ServerProblemCard::SettingsOpener openSettings;  // the desktop's settings programs by default
    ServerSetupHelp::LinkOpener openLink;            // the desktop's browser by default
    // The discovery loop's pause; the model's next refresh interval by default.
    std::function<std::chrono::milliseconds()> refreshPause;
    // The application's shared update centre; without one no update badge shows.
    ProbeUpdateCenter* updates = nullptr;
};

// The LAN speed-test screen: a view over the LAN model, the network selection
// and the speed history (all must outlive it). While shown it keeps the model
// in step with the selected interface through four background tasks: subnet
// adaptation, detection of a typed probe, the discovery loop and the re-check
// of local network access; hidden, all four stop.
class LANSpeedView : public PageScaffold {
    // No Q_OBJECT: moc cannot read the C++20 headers of the models.
public:
    using Options = LANSpeedViewOptions;
    enum Task { subnetTask, manualProbeTask, discoveryTask, localNetworkTask };

    LANSpeedView(LANSpeedModel& model, NetworkSelection& selection, SpeedHistory& history,
                 std::vector<HostSuggestion> suggestions, std::function<void(ProbePackage)> onExportProbe,
                 Options options = {}, QWidget* parent = nullptr);
    ~LANSpeedView() override;

    void refresh();
    // Starts with the selection's context; nothing without one.
    void startTest();

    LANScreenState state() const;
    const SpeedFigures& figures() const { return figures_; }
    std::string idleCaption() const;

    ProbeTargetCard* targetCard() const { return target_; }
    QWidget* notices() const { return notices_; }
    ProbeProblemCard* probeProblemCard() const { return probeCard_; }
    ServerProblemCard* serverProblemCard() const { return serverCard_; }
    SpeedHeroCard* hero() const { return hero_; }
    SpeedMetricsGrid* grid() const { return grid_; }
    QWidget* results() const { return results_; }
    HelpDisclosure* probeHelp() const { return probeHelp_; }
    HelpDisclosure* serverHelp() const { return serverHelp_; }
    MethodNote* methodNote() const { return method_; }
    ScreenTask* task(Task which) const { return tasks_[which]; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void followSelection();
    std::optional<InterfaceKind> interfaceKind() const;
    void refreshNotices(const LANScreenState& s);
    void refreshResults(const LANScreenState& s);
    std::chrono::milliseconds refreshPause() const;

    LANSpeedModel& model_;
    NetworkSelection& selection_;
    SpeedHistory& history_;
    std::function<void(ProbePackage)> onExportProbe_;
    Options options_;
    std::unique_ptr<ModelWatch> watch_;
    std::unique_ptr<ProbeSearchRounds> rounds_;
    ObserverList::Token selectedToken_ = 0, localToken_ = 0, interfacesToken_ = 0;

    ProbeTargetCard* target_;
    QWidget* notices_;
    QVBoxLayout* noticeLayout_;
    ProbeProblemCard* probeCard_ = nullptr;
    ServerProblemCard* serverCard_ = nullptr;
    SpeedHeroCard* hero_;
    SpeedMetricsGrid* grid_;
    QWidget* results_;
    QVBoxLayout* resultLayout_;
    HelpDisclosure* probeHelp_;
    HelpDisclosure* serverHelp_;
    MethodNote* method_;
    std::array<ScreenTask*, 4> tasks_{};
    SpeedFigures figures_;
    std::string noticeKey_;
    std::string resultKey_;
    bool udpSteps_ = false;
    std::optional<bool> probeSteps_;
};

}  // namespace kestrava
