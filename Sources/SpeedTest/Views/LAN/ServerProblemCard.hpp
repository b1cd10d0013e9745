#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"
#include "SpeedTest/Views/LAN/ServerSetupHelp.hpp"

class QPushButton;

namespace kestrava {

class InlineNotice;

// Why an OpenSpeedTest server could not be used, with a retry, the server
// setup help when nothing usable answers there, and this computer's network
// settings when the server cannot be reached.
class ServerProblemCard : public QWidget {
    Q_OBJECT
public:
    // Opens a settings page URL; false when the desktop has no program for it.
    using SettingsOpener = std::function<bool(const std::string& url)>;

    ServerProblemCard(const OpenSpeedTestProblem& problem, std::function<void()> retry,
                      SettingsOpener openSettings = {}, ServerSetupHelp::LinkOpener openLink = {},
                      QWidget* parent = nullptr);

    static constexpr const char* settingsTitle = "Abrir configurações de rede";

    // The kind of the interface the test runs on: the button opens the Wi-Fi
    // page for Wi-Fi and the network page for every other kind.
    void setInterfaceKind(std::optional<InterfaceKind> kind) { kind_ = kind; }
    static const std::string& settingsPage(std::optional<InterfaceKind> kind);

    InlineNotice* notice() const { return notice_; }
    ServerSetupHelp* setupHelp() const { return help_; }
    QPushButton* settingsButton() const { return settings_; }
    // Shown after the settings could not be opened.
    InlineNotice* settingsFailure() const { return failure_; }

private:
    void openNetworkSettings();

    SettingsOpener opener_;
    std::optional<InterfaceKind> kind_;
    InlineNotice* notice_;
    ServerSetupHelp* help_ = nullptr;
    QPushButton* settings_ = nullptr;
    InlineNotice* failure_ = nullptr;
};

}  // namespace kestrava
