#pragma once
#include "ProbeMenuBar/Permissions/FirewallStatus.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrava {

// Reads the texts of the application-firewall tool (its answers to
// --getglobalstate, --getblockall, --getstealthmode and --listapps, in
// English or Portuguese). Pure functions; a wording none of the phrases
// matches gives unknown or absent, never an error.
struct FirewallParser {
    FirewallParser() = delete;

    struct ListedApp {
        std::string path;
        // true: allow rule; false: block rule; absent: no rule line read yet.
        std::optional<bool> allowed;
        friend bool operator==(const ListedApp&, const ListedApp&) = default;
    };

    static std::pair<FirewallStatus::Global, std::optional<bool>> globalState(std::string_view text);
    static std::optional<bool> blockAll(std::string_view text);
    static std::optional<bool> stealthMode(std::string_view text);
    static std::vector<ListedApp> listApps(std::string_view text);
    static FirewallStatus::AppRule appRule(std::string_view listApps, const std::vector<std::string>& paths);

    // The number of "(State = n)" / "(Estado = n)", when there is one that fits.
    static std::optional<long long> stateNumber(std::string_view text);
    // "~" expanded, "." and ".." and repeated separators resolved, trailing
    // "/" removed ("/" itself stays).
    static std::string standardized(std::string_view path);
};

}  // namespace kestrava
