#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathHop.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapInputs.hpp"

namespace kestrava {

// What a path map reads off its inputs more than once. A link speed of 0 is
// known (a link that came up at nothing); a negative or not finite one is
// unknown.
struct PathMapDerived {
    explicit PathMapDerived(const PathMapInputs& inputs);

    bool macOnWiFi = false;
    bool sameNetwork = true;
    bool probeOnWiFi = false;
    std::optional<double> macLink;    // Mbps
    std::optional<double> probeLink;  // Mbps, of the probe's facing interface
    std::optional<std::string> probeAdapter;

    // The routers of the trace past the one the path leaves by, in order. The
    // first hop is that router, answered or not, drawn as "Roteador"; a later
    // hop is another router unless it is the probe (or the router again).
    // The diagram draws these and the findings count them, so both name the
    // same routers.
    static std::vector<PathHop> laterRouters(const PathMapInputs& inputs);
    // No subnet counts as the same network.
    static bool inSubnet(const NetworkContext& context, IPv4Address address);
    static std::optional<double> mbps(std::optional<std::uint64_t> bitsPerSecond);
    static std::optional<double> knownLink(std::optional<double> mbps);
    // The text with its ASCII letters in lower (or upper) case.
    static std::string asciiCase(std::string_view text, bool upper);
    // Mbps as bits per second; nothing when unknown or beyond 64 bits.
    static std::optional<std::uint64_t> linkBits(std::optional<double> mbps);
};

}  // namespace kestrava
