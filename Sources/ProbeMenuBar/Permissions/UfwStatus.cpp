#include "ProbeMenuBar/Permissions/UfwStatus.hpp"

#include "ProbeMenuBar/Permissions/PortSet.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <string>
#include <vector>

namespace kestrava {
using detail::TextFolding;

namespace {

using AppRule = FirewallStatus::AppRule;

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        out.push_back(TextFolding::trimmed(text.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

struct Rule {
    std::vector<std::string_view> to;
    std::string_view action;  // ALLOW, DENY, REJECT, LIMIT
    std::string_view direction;
    std::vector<std::string_view> from;
};

std::optional<Rule> rule(std::string_view line) {
    auto w = words(line);
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i] != "ALLOW" && w[i] != "DENY" && w[i] != "REJECT" && w[i] != "LIMIT") continue;
        if (i == 0) return std::nullopt;
        Rule r;
        r.to.assign(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(i));
        r.action = w[i];
        std::size_t next = i + 1;
        if (next < w.size() && (w[next] == "IN" || w[next] == "OUT" || w[next] == "FWD")) r.direction = w[next++];
        r.from.assign(w.begin() + static_cast<std::ptrdiff_t>(next), w.end());
        return r;
    }
    return std::nullopt;
}

// Whether the rule's destination covers the port for the protocol; nothing
// when it cannot tell (an application profile, an address, an interface).
std::optional<bool> covers(const std::vector<std::string_view>& to, std::uint16_t port, std::string_view protocol) {
    if (to.size() == 1 && to[0] == "Anywhere") return true;
    if (to.size() != 1) return std::nullopt;
    std::string_view spec = to[0];
    std::string_view proto;
    if (auto slash = spec.find('/'); slash != std::string_view::npos) {
        proto = spec.substr(slash + 1);
        spec = spec.substr(0, slash);
    }
    if (!proto.empty() && proto != protocol) return false;
    for (char c : spec)
        if (!(c >= '0' && c <= '9') && c != ',' && c != ':') return std::nullopt;
    return PortSet::contains(spec, port, ':');
}

AppRule decide(const std::vector<Rule>& rules, std::optional<AppRule> fallback, std::uint16_t port,
               std::string_view protocol) {
    for (const Rule& r : rules) {
        if (r.direction == "OUT" || r.direction == "FWD") continue;
        if (r.from.size() != 1 || r.from[0] != "Anywhere") continue;  // a source of its own, or IPv6
        auto hit = covers(r.to, port, protocol);
        if (!hit) continue;
        if (!*hit) continue;
        return r.action == "ALLOW" || r.action == "LIMIT" ? AppRule::allowed : AppRule::blocked;
    }
    return fallback.value_or(AppRule::unknown);
}

}  // namespace

std::optional<FirewallReading> UfwStatus::parse(std::string_view text, std::uint16_t port) {
    std::optional<FirewallReading> reading;
    std::optional<AppRule> fallback;
    std::vector<Rule> rules;
    for (std::string_view line : lines(text)) {
        if (line.starts_with("Status:")) {
            auto value = TextFolding::trimmed(line.substr(7));
            reading = FirewallReading{};
            if (value == "active")
                reading->global = FirewallStatus::Global::on;
            else if (value == "inactive")
                reading->global = FirewallStatus::Global::off;
        } else if (line.starts_with("Default:")) {
            // "Default: deny (incoming), allow (outgoing), disabled (routed)"
            auto rest = line.substr(8);
            auto incoming = rest.find("(incoming)");
            if (incoming != std::string_view::npos) {
                auto before = words(rest.substr(0, incoming));
                if (!before.empty()) {
                    std::string_view policy = before.back();
                    if (policy.ends_with(",")) policy.remove_suffix(1);
                    if (policy == "allow")
                        fallback = AppRule::allowed;
                    else if (policy == "deny" || policy == "reject")
                        fallback = AppRule::blocked;
                }
            }
        } else if (auto r = rule(line)) {
            rules.push_back(*r);
        }
    }
    if (!reading) return std::nullopt;
    if (reading->global == FirewallStatus::Global::on)
        reading->app =
            FirewallReading::combine(decide(rules, fallback, port, "tcp"), decide(rules, fallback, port, "udp"));
    return reading;
}

std::optional<FirewallReading> UfwStatus::parseConfiguration(std::string_view text) {
    for (std::string_view line : lines(text)) {
        if (!line.starts_with("ENABLED=")) continue;
        std::string value(TextFolding::trimmed(line.substr(8)));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        FirewallReading reading;
        if (value == "yes")
            reading.global = FirewallStatus::Global::on;
        else if (value == "no")
            reading.global = FirewallStatus::Global::off;
        else
            return std::nullopt;
        return reading;
    }
    return std::nullopt;
}

}  // namespace kestrava
