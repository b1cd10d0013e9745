#pragma once
#include "Platform/UniqueFd.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace kestrava {

// A routing netlink socket (NETLINK_ROUTE), closed with the object.
class NetlinkSocket {
public:
    // groups: the multicast groups to listen to (RTMGRP_*), 0 for requests only.
    static std::optional<NetlinkSocket> open(std::uint32_t groups = 0);

    NetlinkSocket(NetlinkSocket&& other) noexcept;
    NetlinkSocket& operator=(NetlinkSocket&& other) noexcept;

    int descriptor() const noexcept { return fd_.get(); }

    // Sends a dump request of the given type (RTM_GETLINK, RTM_GETADDR, …) for
    // one address family, with a zeroed family header of headerSize bytes, and
    // returns every reply message up to the end of the dump, still framed.
    // nullopt when the kernel refuses or does not answer within 2 s. A dump
    // that a concurrent change interrupted is asked for again, up to 3 times.
    std::optional<std::vector<std::uint8_t>> dump(std::uint16_t type, std::uint8_t family, std::size_t headerSize);

    // One-shot helper: opens a socket and dumps.
    static std::optional<std::vector<std::uint8_t>> request(std::uint16_t type, std::uint8_t family,
                                                            std::size_t headerSize);

private:
    explicit NetlinkSocket(UniqueFd fd) noexcept : fd_(std::move(fd)) {}
    enum class DumpResult { complete, interrupted, failed };
    DumpResult dumpOnce(std::uint16_t type, std::uint8_t family, std::size_t headerSize,
                        std::vector<std::uint8_t>& out);

    UniqueFd fd_;
    std::uint32_t sequence_ = 0;
};

}  // namespace kestrava
