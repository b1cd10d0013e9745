#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "SpeedTest/Probe/Sockets/TCPConnectionSample.hpp"

namespace kestrava {

// Linux's TCP_INFO record of a socket, turned into the planes' sample.
struct TCPConnectionInfo {
    TCPConnectionInfo() = delete;

    // Nothing when the call fails, the record is too short to carry the
    // segments sent, or no segment was sent yet.
    static std::optional<TCPConnectionSample> read(int fd) noexcept;
    // The same from a record as the kernel returned it (its length tells
    // which of the later fields this kernel fills).
    static std::optional<TCPConnectionSample> parse(std::span<const std::uint8_t> record) noexcept;
};

}  // namespace kestrava
