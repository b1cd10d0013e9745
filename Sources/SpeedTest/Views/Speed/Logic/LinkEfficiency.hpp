#pragma once
#include "LanCore/Formatting/Quality.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"

#include <cstdint>
#include <optional>

namespace kestrava {

// Grades a LAN speed against the capacity of its link; without a usable link
// speed, against absolute bounds.
struct LinkEfficiency {
    LinkEfficiency() = delete;
    static Quality quality(double mbps, std::optional<std::uint64_t> linkBitsPerSecond,
                           std::optional<InterfaceKind> kind);
};

}  // namespace kestrava
