#pragma once
#include "Platform/Net/RtnetlinkRecords.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kestrava {

// Readers of the kernel's links, addresses, routes and neighbours through
// routing netlink. Each read is one dump on a fresh socket; a failure gives an
// empty list. The parse functions take the framed dump bytes and are what the
// readers use.
struct Rtnetlink {
    Rtnetlink() = delete;
    using Bytes = std::span<const std::uint8_t>;

    static std::vector<LinkRecord> readLinks();
    static std::vector<AddressRecord> readAddresses();     // IPv4 and IPv6
    static std::vector<RouteRecord> readRoutes();          // IPv4, every table
    static std::vector<NeighbourRecord> readNeighbours();  // IPv4

    static std::vector<LinkRecord> parseLinks(Bytes dump);
    static std::vector<AddressRecord> parseAddresses(Bytes dump);
    // A multipath route gives one record per next hop.
    static std::vector<RouteRecord> parseRoutes(Bytes dump);
    static std::vector<NeighbourRecord> parseNeighbours(Bytes dump);

    static constexpr std::uint32_t mainTable = 254;

    // The router of each interface's default route, first the main table by
    // metric (dump order among equals), then other tables for interfaces that
    // have none yet: the first default route of an interface wins.
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> defaultGateways(const std::vector<RouteRecord>& routes);
    // The interface of the main table's default route with the lowest metric:
    // the one IPv4 leaves by when nothing more specific matches.
    static std::optional<std::uint32_t> primaryInterface(const std::vector<RouteRecord>& routes);
};

}  // namespace kestrava
