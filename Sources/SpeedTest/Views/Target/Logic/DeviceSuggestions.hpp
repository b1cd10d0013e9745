#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/HostSuggestion.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// The devices of the network offered as targets, and what one row says.
struct DeviceSuggestions {
    DeviceSuggestions() = delete;

    static constexpr std::size_t collapsedRows = 5;

    // Without the discovered probes; OpenSpeedTest ports first, then by address.
    static std::vector<HostSuggestion> sorted(const std::vector<HostSuggestion>& suggestions,
                                              const std::vector<DiscoveredProbe>& probes);
    static std::size_t shownCount(std::size_t total, bool showsAll);
    // "Mostrar todos (7)" or "Mostrar menos"; none below six devices.
    static std::optional<std::string> expandTitle(std::size_t total, bool showsAll);

    static bool hasOpenSpeedTestPort(const HostSuggestion& device);
    // 47474, else 3000, else 3001, else none.
    static std::optional<std::uint16_t> handedPort(const HostSuggestion& device);
    static std::string symbol(const HostSuggestion& device);
    static bool tinted(const HostSuggestion& device);
    static std::optional<std::string> badge(const HostSuggestion& device);
    static std::string help(const HostSuggestion& device);
};

}  // namespace kestrava
