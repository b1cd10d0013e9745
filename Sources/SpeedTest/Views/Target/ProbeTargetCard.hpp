#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DesignSystem/Card.hpp"
#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

class QPushButton;
class QShortcut;
class QToolButton;

namespace kestrava {

class ActivitySpinner;
class AdvancedPopover;
class LANSpeedModel;
class ModelWatch;
class OriginMenu;
class ProbeSetupBlock;
class ProbeSetupPanel;
class ProbeSwitchMenu;
class SpeedStartButton;
class TargetIdentity;
class TargetNotices;
class TestOptionsButton;
class ProbeUpdateCenter;

// The top card of the LAN screen: what will be measured and every control
// needed before a test. A view over the LAN model; the other-target popover
// is open exactly while the model's showsAdvanced is set.
class ProbeTargetCard : public Card {
    Q_OBJECT
public:
    ProbeTargetCard(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                    std::optional<NetworkContext> context, std::function<void(ProbePackage)> onExportProbe,
                    std::function<void()> start, ProbeUpdateCenter* updates = nullptr, QWidget* parent = nullptr);
    ~ProbeTargetCard() override;

    void setContext(std::optional<NetworkContext> context);
    static bool showsSwitchMenu(const LANSpeedModel& model);

    ProbeSwitchMenu* switchMenu() const { return switchMenu_; }
    QPushButton* otherTargetLink() const { return otherTarget_; }
    QToolButton* searchButton() const { return search_; }
    ActivitySpinner* searchProgress() const { return searching_; }
    OriginMenu* originMenu() const { return origin_; }
    TestOptionsButton* options() const { return options_; }
    SpeedStartButton* startButton() const { return startButton_; }
    TargetNotices* notices() const { return notices_; }
    ProbeSetupPanel* setupPanel() const;
    ProbeSetupBlock* setupBlock() const { return setup_; }
    TargetIdentity* identity() const { return identity_; }
    AdvancedPopover* advanced() const { return advanced_; }
    QShortcut* searchShortcut() const { return searchShortcut_; }
    // What Ctrl+Shift+R does.
    void search();

    // How many lines the header takes at a content width: 1 (identity and
    // controls), 2 (the controls under the identity) or 3 (each group alone).
    int arrangement(int width) const;
    int lineCount() const { return lineCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void syncPopover();
    void paintSearchIcon();
    void arrange();

    LANSpeedModel& model_;
    std::vector<HostSuggestion> suggestions_;
    std::optional<NetworkContext> context_;
    std::function<void()> start_;
    QWidget* top_;
    QVBoxLayout* lines_;
    QWidget* pickers_;
    QWidget* actions_;
    int lineCount_ = 0;
    TargetIdentity* identity_;
    OriginMenu* origin_;
    ProbeSwitchMenu* switchMenu_;
    QPushButton* otherTarget_;
    QToolButton* search_;
    ActivitySpinner* searching_;
    QShortcut* searchShortcut_;
    TestOptionsButton* options_;
    SpeedStartButton* startButton_;
    TargetNotices* notices_;
    ProbeSetupBlock* setup_;
    AdvancedPopover* advanced_ = nullptr;
    QWidget* destination_;
    std::unique_ptr<ModelWatch> watch_;
};

}  // namespace kestrava
