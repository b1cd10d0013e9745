#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"

#include <cctype>
#include <cmath>

namespace kestrava {

PathMapDerived::PathMapDerived(const PathMapInputs& in)
    : macOnWiFi(in.context.kind == InterfaceKind::wifi),
      sameNetwork(inSubnet(in.context, in.probeAddress)),
      macLink(mbps(in.context.linkSpeedBitsPerSecond)) {
    if (const auto facing = in.probe.facingInterface()) {
        probeOnWiFi = facing->kind == speedresult::ProbeInfo::NetworkInterface::Kind::wifi;
        probeLink = knownLink(facing->linkMbps);
        probeAdapter = facing->adapter;
    }
}

bool PathMapDerived::inSubnet(const NetworkContext& context, IPv4Address address) {
    if (!context.subnet) return true;
    const std::uint32_t mask = context.subnet->netmask.raw;
    return (address.raw & mask) == (context.subnet->address.raw & mask);
}

std::optional<double> PathMapDerived::mbps(std::optional<std::uint64_t> bitsPerSecond) {
    if (!bitsPerSecond) return std::nullopt;
    return knownLink(static_cast<double>(*bitsPerSecond) / 1'000'000.0);
}

std::optional<double> PathMapDerived::knownLink(std::optional<double> mbps) {
    if (!mbps || !std::isfinite(*mbps) || *mbps < 0) return std::nullopt;
    return mbps;
}

std::vector<PathHop> PathMapDerived::laterRouters(const PathMapInputs& in) {
    std::vector<PathHop> out;
    for (std::size_t i = 1; i < in.hops.size(); ++i) {
        const PathHop& hop = in.hops[i];
        if (hop.address && (hop.address == in.context.gateway || *hop.address == in.probeAddress)) continue;
        out.push_back(hop);
    }
    return out;
}

std::string PathMapDerived::asciiCase(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(byte) : std::tolower(byte));
    }
    return out;
}

std::optional<std::uint64_t> PathMapDerived::linkBits(std::optional<double> mbps) {
    if (!knownLink(mbps)) return std::nullopt;
    const double bits = *mbps * 1'000'000.0;
    if (bits >= 18'446'744'073'709'551'616.0) return std::nullopt;
    return static_cast<std::uint64_t>(bits);
}

}  // namespace kestrava
