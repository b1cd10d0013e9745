#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"

namespace kestrava {

// Readers of received datagrams, straight from the receive buffer: no copy,
// no allocation. Anything malformed is nullopt and the caller drops it.
struct KVTPDatagram {
    std::uint32_t seq = 0;
    std::uint64_t sentNs = 0;
    friend bool operator==(const KVTPDatagram&, const KVTPDatagram&) = default;
};

struct KVTPEcho {
    KVTPEcho() = delete;
    static constexpr std::size_t minSize = 16;
    static constexpr std::size_t maxSize = 64;

    // 16 to 64 bytes beginning with "KVQE": seq at 4, sentNs at 8.
    static std::optional<KVTPDatagram> parse(std::span<const std::uint8_t> bytes) noexcept {
        if (bytes.size() < minSize || bytes.size() > maxSize || !hasTag(bytes, KVTP::echoMagic)) return std::nullopt;
        return KVTPDatagram{kvtp::BigEndian::uint32(bytes, 4), kvtp::BigEndian::uint64(bytes, 8)};
    }

    // A request of size bytes (at least 16): the tag, seq, sentNs, then zeros.
    static std::vector<std::uint8_t> request(std::uint32_t seq, std::uint64_t sentNs, std::size_t size) {
        std::vector<std::uint8_t> bytes(size < minSize ? minSize : size, 0);
        for (std::size_t i = 0; i < 4; ++i) bytes[i] = KVTP::echoMagic[i];
        kvtp::BigEndian::write(seq, bytes, 4);
        kvtp::BigEndian::write(sentNs, bytes, 8);
        return bytes;
    }

    static bool hasTag(std::span<const std::uint8_t> bytes, const KVTP::Tag& tag) noexcept {
        return bytes.size() >= 4 && bytes[0] == tag[0] && bytes[1] == tag[1] && bytes[2] == tag[2] &&
               bytes[3] == tag[3];
    }
};

struct KVTPUDPPacket {
    KVTPUDPPacket() = delete;
    static constexpr std::size_t headerSize = 32;

    // At least 32 bytes beginning with "KVQU" and, when a session is given,
    // carrying its token at 4..19: seq at 20, sentNs at 24.
    static std::optional<KVTPDatagram> parse(std::span<const std::uint8_t> bytes,
                                             const std::optional<KVTPSession>& session) noexcept {
        if (bytes.size() < headerSize || !KVTPEcho::hasTag(bytes, KVTP::udpMagic)) return std::nullopt;
        if (session) {
            for (std::size_t i = 0; i < 16; ++i)
                if (bytes[4 + i] != session->bytes[i]) return std::nullopt;
        }
        return KVTPDatagram{kvtp::BigEndian::uint32(bytes, 20), kvtp::BigEndian::uint64(bytes, 24)};
    }
};

}  // namespace kestrava
