#include "ProbeMenuBar/Permissions/FirewalldZone.hpp"

#include "ProbeMenuBar/Permissions/PortSet.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"

namespace kestrava {
using detail::TextFolding;

std::optional<bool> FirewalldZone::isRunning(std::string_view stateText) {
    auto text = TextFolding::trimmed(stateText);
    if (text == "running") return true;
    if (text == "not running") return false;
    return std::nullopt;
}

std::optional<bool> FirewalldZone::panic(std::string_view text) {
    auto t = TextFolding::trimmed(text);
    if (t == "yes") return true;
    if (t == "no") return false;
    return std::nullopt;
}

FirewallStatus::AppRule FirewalldZone::appRule(std::string_view listAll, std::uint16_t port) {
    using A = FirewallStatus::AppRule;
    std::optional<std::string_view> target;
    bool tcp = false, udp = false;
    while (!listAll.empty()) {
        auto nl = listAll.find('\n');
        std::string_view line = TextFolding::trimmed(listAll.substr(0, nl));
        listAll = nl == std::string_view::npos ? std::string_view{} : listAll.substr(nl + 1);
        if (line.starts_with("target:")) {
            target = TextFolding::trimmed(line.substr(7));
        } else if (line.starts_with("ports:")) {
            std::string_view rest = line.substr(6);
            while (!rest.empty()) {
                while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
                auto space = rest.find(' ');
                std::string_view entry = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space);
                auto slash = entry.find('/');
                if (slash == std::string_view::npos) continue;
                if (!PortSet::containsElement(entry.substr(0, slash), port, '-')) continue;
                auto proto = entry.substr(slash + 1);
                if (proto == "tcp") tcp = true;
                if (proto == "udp") udp = true;
            }
        }
    }
    if (!target) return A::unknown;
    if (*target == "ACCEPT") return A::allowed;
    return FirewallReading::combine(tcp ? A::allowed : A::blocked, udp ? A::allowed : A::blocked);
}

}  // namespace kestrava
