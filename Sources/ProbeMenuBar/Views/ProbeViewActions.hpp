#pragma once
#include "ProbeMenuBar/Model/ProbeAppIssue.hpp"

#include <functional>

namespace kestrava {

class ProbeAppModel;

// Where the panel and the assistant send what the user asks for: the model's
// commands, plus the two window actions of the application. An empty member
// does nothing.
struct ProbeViewActions {
    std::function<void()> menuOpened;
    std::function<void()> stopLoad;
    std::function<void(ProbeAppIssue::Action)> perform;
    std::function<void(bool)> setLoginItem;
    std::function<void()> openLog;
    std::function<void()> showAbout;
    std::function<void()> quit;
    std::function<void()> retryServer;
    std::function<void(bool prompt)> checkLocalNetwork;
    std::function<void()> requestLocalNetwork;
    std::function<void()> verifyFirewall;
    std::function<void()> openPrivacySettings;
    std::function<void()> openNetworkSettings;
    std::function<void()> verifyLocalNetwork;
    std::function<void()> openFirewallSettings;
    std::function<void()> openLoginItemsSettings;
    std::function<void()> revealInstallation;
    std::function<void()> completeWelcome;
    std::function<void()> dismissOpenFailure;
    // Opens the first-run assistant's window and brings it to the front.
    std::function<void()> openWelcome;
    // Closes the first-run assistant's window.
    std::function<void()> dismissWelcome;

    // Every command bound to the model; the window actions are left to the
    // application.
    static ProbeViewActions of(ProbeAppModel& model);
};

}  // namespace kestrava
