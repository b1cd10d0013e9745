#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava {

// A numbered, timestamped packet of a UDP test ("KVQU"), both directions:
//   0  4  tag "KVQU"
//   4 16  session token (high, low)
//  20  4  sequence number, 0 for the first packet
//  24  8  the sender's uptime clock in ns when the packet left
//  32  …  filler up to the packet size; zeros when the probe sends, ignored on receipt
// The whole datagram length counts as the packet's size.
struct UDPTestPacket {
    SessionToken session;
    std::uint32_t seq = 0;
    std::uint64_t sentNs = 0;

    static constexpr std::size_t headerSize = 32;

    // A datagram of at least 32 bytes that begins with the tag; nullopt otherwise.
    static std::optional<UDPTestPacket> parse(ByteView datagram) noexcept;

    // Writes the 32-byte header at `at` (which holds at least 32 bytes); the
    // filler is the caller's, so a sender can reuse one zeroed buffer and
    // only rewrite the sequence number and the time.
    void writeHeader(std::uint8_t* at) const noexcept;
    // A whole packet of max(size, 32) bytes with a zero filler.
    Bytes bytes(std::size_t size) const;

    friend constexpr bool operator==(const UDPTestPacket&, const UDPTestPacket&) noexcept = default;
};

}  // namespace kestrava
