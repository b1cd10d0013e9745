#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// This machine's own IPv4 addresses, read again when older than 2 s. Owned by
// the one thread that uses it (the UDP service).
class LocalAddressCache {
public:
    static constexpr Duration maxAge = std::chrono::seconds(2);

    // The addresses now (getifaddrs), host order; empty when the listing fails.
    static std::unordered_set<std::uint32_t> read();

    // Whether the address is ours; re-reads first when never read or when
    // more than 2 s passed since the reading (the callers pass the datagram's
    // receive time).
    bool contains(IPv4Address address, UptimeInstant now);

    std::optional<UptimeInstant> readAt() const noexcept { return readAt_; }
    const std::unordered_set<std::uint32_t>& addresses() const noexcept { return addresses_; }

private:
    std::unordered_set<std::uint32_t> addresses_;
    std::optional<UptimeInstant> readAt_;
};

}  // namespace kestrava
