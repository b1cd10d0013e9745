#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/LoadRefusal.hpp"

namespace kestrava {

// The byte-tagged stream of a load connection after its hello. Every integer
// is unsigned big-endian. Client to probe:
//   'D' rate(4, kbit/s; 0 = as fast as possible)     start or re-rate the download stream
//   'U' length(4, 1…1 MiB) data                      upload, discarded and counted
//   'Q' seq(4) sentNs(8) length(4, 0…1 MiB) bodyLength(2) body
//                                                    ask for a response of `length` bytes
//   'H'                                              halt the download stream
//   'X'                                              goodbye before a normal close
// Probe to client:
//   'R' seq(4) sentNs(8) length(4) payload           the answer to one 'Q', seq and sentNs echoed
//   'B' length(4) payload                            one block of the download stream
// Any other type byte, a 'Q' longer than 1 MiB or a 'U' of 0 or more than
// 1 MiB ends the connection with a reset.
struct LoadWire {
    LoadWire() = delete;

    // Admission: 'K' admits; 'N' and a LoadRefusal byte refuse, then close.
    static constexpr std::uint8_t admitted = 'K';
    static constexpr std::uint8_t refused = 'N';
    static constexpr std::array<std::uint8_t, 2> refusal(LoadRefusal reason) noexcept {
        return {refused, static_cast<std::uint8_t>(reason)};
    }

    // Client message types and the size of what follows each type byte before any variable part.
    static constexpr std::uint8_t download = 'D';
    static constexpr std::uint8_t upload = 'U';
    static constexpr std::uint8_t request = 'Q';
    static constexpr std::uint8_t halt = 'H';
    static constexpr std::uint8_t goodbye = 'X';
    static constexpr std::size_t downloadFields = 4;
    static constexpr std::size_t uploadFields = 4;
    static constexpr std::size_t requestFields = 4 + 8 + 4 + 2;

    // Probe message types.
    static constexpr std::uint8_t response = 'R';
    static constexpr std::uint8_t block = 'B';
    static constexpr std::size_t responseHeaderSize = 1 + 4 + 8 + 4;  // 17
    static constexpr std::size_t blockHeaderSize = 1 + 4;

    static constexpr std::uint32_t maxLength = 1'048'576;
    // Download blocks: this size when the rate is unlimited, otherwise the
    // connection's block length within the paced range.
    static constexpr std::uint32_t unlimitedBlockLength = 131'072;
    static constexpr std::uint32_t minPacedBlockLength = 256;
    static constexpr std::uint32_t maxPacedBlockLength = 131'072;

    static constexpr bool isClientType(std::uint8_t type) noexcept {
        return type == download || type == upload || type == request || type == halt || type == goodbye;
    }
    static constexpr bool acceptsUploadLength(std::uint32_t length) noexcept {
        return length >= 1 && length <= maxLength;
    }
    static constexpr bool acceptsResponseLength(std::uint32_t length) noexcept { return length <= maxLength; }

    // Headers of the probe's messages; the payload follows from the shared block.
    static std::array<std::uint8_t, responseHeaderSize> responseHeader(std::uint32_t seq, std::uint64_t sentNs,
                                                                       std::uint32_t length) noexcept {
        std::array<std::uint8_t, responseHeaderSize> out{};
        out[0] = response;
        BigEndian::store(out.data() + 1, seq);
        BigEndian::store(out.data() + 5, sentNs);
        BigEndian::store(out.data() + 13, length);
        return out;
    }
    static std::array<std::uint8_t, blockHeaderSize> blockHeader(std::uint32_t length) noexcept {
        std::array<std::uint8_t, blockHeaderSize> out{};
        out[0] = block;
        BigEndian::store(out.data() + 1, length);
        return out;
    }
};

}  // namespace kestrava
