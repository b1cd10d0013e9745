#include "SpeedTest/Model/LAN/ProbeSelection.hpp"

#include "Base/LocalizedCompare.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <string>

namespace kestrava {

namespace {

bool optionalNamesMatch(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return true;
    return ProbeSelection::namesMatch(*a, *b);
}

}  // namespace

bool ProbeSelection::namesMatch(std::string_view a, std::string_view b) {
    return foldedForComparison(a) == foldedForComparison(b);
}

bool ProbeSelection::before(const DiscoveredProbe& a, const DiscoveredProbe& b) {
    const int c = localizedCompare(a.displayName(), b.displayName());
    if (c != 0) return c < 0;
    return a.address.raw < b.address.raw;
}

void ProbeSelection::sort(std::vector<DiscoveredProbe>& probes) {
    std::stable_sort(probes.begin(), probes.end(), before);
}

ProbeSelection::Merged ProbeSelection::merge(const std::vector<DiscoveredProbe>& previous,
                                             const std::map<IPv4Address, int>& misses,
                                             const std::vector<DiscoveredProbe>& found, int missesToVanish) {
    std::map<IPv4Address, DiscoveredProbe> byAddress;
    Merged out;
    for (const auto& p : found) {
        byAddress.insert_or_assign(p.address, p);
        out.misses[p.address] = 0;
    }
    const int limit = std::max(missesToVanish, 1);
    for (const auto& p : previous) {
        if (byAddress.count(p.address)) continue;
        const auto m = misses.find(p.address);
        const int n = (m == misses.end() ? 0 : m->second) + 1;
        if (n < limit) {
            byAddress.emplace(p.address, p);
            out.misses[p.address] = n;
        }
    }
    for (auto& [address, probe] : byAddress) out.probes.push_back(std::move(probe));
    sort(out.probes);
    return out;
}

ProbeSelection::Outcome ProbeSelection::resolve(const std::vector<DiscoveredProbe>& probes,
                                                const std::optional<DiscoveredProbe>& current,
                                                const std::optional<ProbeChoice>& remembered) {
    const auto listed = [&](IPv4Address a) {
        return std::any_of(probes.begin(), probes.end(), [&](const DiscoveredProbe& p) { return p.address == a; });
    };
    if (current && listed(current->address)) return {current->address, std::nullopt};
    Outcome out{std::nullopt, current};
    if (remembered && !(current && current->address == remembered->address)) {
        for (const auto& p : probes)
            if (p.address == remembered->address && optionalNamesMatch(p.name, remembered->name)) {
                out.selection = p.address;
                return out;
            }
        if (remembered->name) {
            std::vector<IPv4Address> candidates;
            for (const auto& p : probes)
                if (!p.name || namesMatch(*p.name, *remembered->name)) candidates.push_back(p.address);
            if (candidates.size() == 1) {
                out.selection = candidates.front();
                return out;
            }
        }
    }
    if (probes.size() == 1) out.selection = probes.front().address;
    return out;
}

std::optional<IPv4Address> ProbeSelection::busyPeer(std::string_view text) {
    const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    // Leftmost match of four groups of 1–3 digits joined by points; each
    // group takes as many digits as it can, as a greedy pattern would,
    // backing off only when the rest cannot match.
    for (std::size_t start = 0; start < text.size(); ++start) {
        if (!digit(start)) continue;
        // Depth-first over the lengths of the groups, longest first.
        std::array<std::size_t, 4> len{};
        std::function<bool(std::size_t, int)> match = [&](std::size_t at, int group) -> bool {
            for (std::size_t n = 3; n >= 1; --n) {
                bool ok = true;
                for (std::size_t k = 0; k < n; ++k) ok = ok && digit(at + k);
                if (!ok) continue;
                len[group] = n;
                if (group == 3) return true;
                if (at + n < text.size() && text[at + n] == '.' && match(at + n + 1, group + 1)) return true;
            }
            return false;
        };
        if (!match(start, 0)) continue;
        std::string dotted;
        std::size_t at = start;
        for (int g = 0; g < 4; ++g) {
            if (g) dotted.push_back('.');
            dotted.append(text.substr(at, len[g]));
            at += len[g] + 1;
        }
        return IPv4Address::parse(dotted);
    }
    return std::nullopt;
}

bool ProbeSelection::busyWithOneOf(const std::optional<std::string>& text, const std::set<IPv4Address>& clients) {
    if (!text) return true;
    const auto peer = busyPeer(*text);
    return !peer || clients.contains(*peer);
}

}  // namespace kestrava
