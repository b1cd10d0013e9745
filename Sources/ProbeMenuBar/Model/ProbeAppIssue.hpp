#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// One thing for the user to fix, with the button that helps.
// ProbeAppModel::Issue; identified by id: "server", "localNetwork",
// "firewall", "install", "login", "network".
struct ProbeAppIssue {
    enum class Severity { problem, attention, info };
    enum class Action {
        openPrivacy,
        openFirewall,
        retryServer,
        revealInFinder,
        openLoginItems,
        checkLocalNetwork,
        openNetworkSettings,
    };

    std::string id;
    Severity severity = Severity::info;
    std::string title;
    std::string message;
    std::optional<std::string> actionTitle;
    std::optional<Action> action;
    // Terminal commands that fix it, shown to be copied.
    std::vector<std::string> commands;

    friend bool operator==(const ProbeAppIssue&, const ProbeAppIssue&) = default;
};

}  // namespace kestrava
