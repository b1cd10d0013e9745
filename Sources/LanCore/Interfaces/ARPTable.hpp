#pragma once
#include "LanCore/Interfaces/ARPEntry.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

struct NeighbourRecord;

// The kernel's table of IPv4 neighbours. Blocking, stateless, safe from any
// thread; every failure gives an empty list.
struct ARPTable {
    ARPTable() = delete;

    // The entries in the kernel's order, only those of one interface when an
    // index is given. Routing netlink first, /proc/net/arp when that fails.
    static std::vector<ARPEntry> read(std::optional<std::uint32_t> interfaceIndex = std::nullopt);

    // The filters, over what the readers returned. Entries without a hardware
    // address yet, of a broadcast or multicast address, or with an all-zero or
    // all-FF hardware address are left out.
    static std::vector<ARPEntry> fromNeighbours(const std::vector<NeighbourRecord>& records,
                                                std::optional<std::uint32_t> interfaceIndex);
    static std::vector<ARPEntry> fromProcArp(const std::string& text, std::optional<std::uint32_t> interfaceIndex,
                                             const std::function<std::uint32_t(const std::string&)>& indexOfName);
};

}  // namespace kestrava
