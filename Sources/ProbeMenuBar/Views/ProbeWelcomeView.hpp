#pragma once
#include "ProbeMenuBar/Views/CheckBadge.hpp"
#include "ProbeMenuBar/Views/ProbeViewActions.hpp"
#include "ProbeMenuBar/Views/ProbeViewState.hpp"

#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrava {

class CommandList;
class FocusAnchor;
class OpenFailureNotice;

class InlineNotice;
class TextLabel;
class ToggleSwitch;

// The first-run assistant: a greeting, a failed server start, the three steps
// that decide whether other computers reach this probe (Local Network, the
// firewall, opening at login), the installation warning, this computer's
// addresses and "Pronto". It keeps no state: apply() draws a state of the
// model and every action goes out through ProbeViewActions.
class ProbeWelcomeView : public QWidget {
public:
    static constexpr int contentWidth = 560;

    explicit ProbeWelcomeView(ProbeViewActions actions, QWidget* parent = nullptr);

    void apply(const ProbeViewState& state);
    const ProbeViewState& state() const { return state_; }

    // The height the window may take on its screen; 0: no limit. Beyond it
    // the steps scroll and the row of "Pronto" stays in view.
    void setAvailableHeight(int height);
    // The height of everything without scrolling.
    int naturalHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* buttonRow() const { return bar_; }

    struct Badge {
        CheckBadge::State state;
        QString text;
        friend bool operator==(const Badge&, const Badge&) = default;
    };
    static Badge localNetworkBadge(const ProbeViewState& state);
    static QString localNetworkMessage(const ProbeViewState& state);
    static Badge firewallBadge(const ProbeViewState& state);
    static QString firewallMessage(const ProbeViewState& state);
    static Badge loginBadge(LoginItemState loginItem);
    static QString loginMessage(const ProbeViewState& state);
    // "Verificado às 14:03:27", local time; empty before any check.
    static QString lastCheckText(const std::optional<std::chrono::system_clock::time_point>& at);

    // Texts that name the system's places, in their Linux form (the model's
    // "install" issue, when there is one, words the installation notice).
    static QString firewallStepTitle();
    static QString installTitle();
    static QString installMessage();
    static QString installActionTitle();
    static QString loginItemsButtonTitle();

    InlineNotice* serverNotice() const { return serverNotice_; }
    OpenFailureNotice* openFailureNotice() const { return openFailure_; }
    InlineNotice* installNotice() const { return installNotice_; }
    CheckBadge* localNetworkBadgeView() const { return badges_[0]; }
    CheckBadge* firewallBadgeView() const { return badges_[1]; }
    CheckBadge* loginBadgeView() const { return badges_[2]; }
    TextLabel* stepMessage(int step) const { return messages_[step - 1]; }
    QWidget* stepCard(int step) const { return cards_[step - 1]; }
    QPushButton* localNetworkPrimaryButton() const { return lnPrimary_; }
    QPushButton* localNetworkSecondaryButton() const { return lnSecondary_; }
    QPushButton* verifyFirewallButton() const { return verifyFirewall_; }
    QPushButton* openFirewallButton() const { return openFirewall_; }
    CommandList* firewallCommands() const { return firewallCommands_; }
    TextLabel* lastFirewallCheckLabel() const { return lastFirewallCheck_; }
    ToggleSwitch* loginSwitch() const { return loginSwitch_; }
    QPushButton* loginItemsButton() const { return loginItems_; }
    QWidget* addressSection() const { return addresses_; }
    QPushButton* logButton() const { return log_; }
    QPushButton* doneButton() const { return done_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeStep(int number, const QString& title, const char* symbol, QWidget* controls,
                      QWidget* extra = nullptr);
    void showServerNotice();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showAddresses();
    void finish();

    ProbeViewActions actions_;
    ProbeViewState state_;
    bool drawn_ = false;

    QScrollArea* scroll_;
    QWidget* content_;
    QWidget* bar_;
    FocusAnchor* focus_;
    int availableHeight_ = 0;
    QVBoxLayout* stack_;
    QWidget* serverSlot_;
    OpenFailureNotice* openFailure_;
    InlineNotice* serverNotice_ = nullptr;
    InlineNotice* installNotice_;
    CheckBadge* badges_[3] = {};
    TextLabel* messages_[3] = {};
    QWidget* cards_[3] = {};
    QPushButton* lnPrimary_;
    QPushButton* lnSecondary_;
    QPushButton* verifyFirewall_;
    QPushButton* openFirewall_;
    CommandList* firewallCommands_;
    TextLabel* lastFirewallCheck_;
    ToggleSwitch* loginSwitch_;
    QPushButton* loginItems_;
    QWidget* addresses_;
    QPushButton* log_;
    QPushButton* done_;
};

}  // namespace kestrava
