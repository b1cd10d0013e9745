#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Model/LAN/LANTypes.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The rules that keep the probe list and the selection steady while probes
// come and go. Pure functions.
struct ProbeSelection {
    ProbeSelection() = delete;

    struct Merged {
        std::vector<DiscoveredProbe> probes;  // sorted
        std::map<IPv4Address, int> misses;
    };
    struct Outcome {
        std::optional<IPv4Address> selection;
        std::optional<DiscoveredProbe> vanished;  // the previous selection, gone from the list
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Answering probes replace their entries; a silent one stays with its last
    // record while its consecutive misses stay below max(missesToVanish, 1).
    static Merged merge(const std::vector<DiscoveredProbe>& previous, const std::map<IPv4Address, int>& misses,
                        const std::vector<DiscoveredProbe>& found, int missesToVanish);
    // By display name (digit runs by value, case secondary), then by address.
    static bool before(const DiscoveredProbe& a, const DiscoveredProbe& b);
    static void sort(std::vector<DiscoveredProbe>& probes);

    static Outcome resolve(const std::vector<DiscoveredProbe>& probes, const std::optional<DiscoveredProbe>& current,
                           const std::optional<ProbeChoice>& remembered);

    // The client a busy probe is testing with: the first dotted group of four
    // in its busy text, when that is a valid address.
    static std::optional<IPv4Address> busyPeer(std::string_view text);
    // Whether a busy probe's notice leaves its test to one of these clients:
    // it names one of them, or it names no one (no notice yet, or a notice
    // without an address). A notice naming anyone else is another's test.
    static bool busyWithOneOf(const std::optional<std::string>& text, const std::set<IPv4Address>& clients);

    // Equal with letter case and Latin accents ignored.
    static bool namesMatch(std::string_view a, std::string_view b);
};

}  // namespace kestrava
