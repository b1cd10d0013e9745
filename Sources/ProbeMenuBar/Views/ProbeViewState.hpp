#pragma once
#include "ProbeMenuBar/Model/ProbeAppIssue.hpp"
#include "ProbeMenuBar/Model/ProbeAppServerState.hpp"
#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"
#include "ProbeMenuBar/Permissions/LocalNetworkState.hpp"
#include "ProbeMenuBar/Permissions/LoginItemState.hpp"
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Status/ProbeServerStatus.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava {

class ProbeAppModel;

// What the panel and the first-run assistant read of the application model,
// taken at one moment. The views draw only from this value, so a redraw is a
// function of the model and a test can draw any state.
struct ProbeViewState {
    ProbeAppServerState serverState;
    ProbeServerStatus status;
    std::optional<ProbeHostInfo> host;
    std::vector<ProbeHostInfo::Interface> addresses;
    std::uint16_t port = ProbeServerStatus::defaultPort;
    std::vector<ProbeAppIssue> issues;
    bool hasProblem = false;
    std::string headline = "Abrindo o servidor…";
    bool isBusy = false;
    LocalNetworkState localNetwork;
    bool isCheckingLocalNetwork = false;
    std::optional<FirewallStatus> firewall;
    bool isCheckingFirewall = false;
    // When the last firewall check ended.
    std::optional<std::chrono::system_clock::time_point> lastFirewallCheck;
    LoginItemState loginItem = LoginItemState::disabled;
    std::optional<std::string> loginItemError;
    bool isInApplications = true;
    // What could not be opened, and how to reach it instead.
    std::optional<std::pair<std::string, std::string>> openFailure;
    std::vector<std::string> openFailureCommands;

    static ProbeViewState of(const ProbeAppModel& model);

    friend bool operator==(const ProbeViewState&, const ProbeViewState&) = default;
};

}  // namespace kestrava
