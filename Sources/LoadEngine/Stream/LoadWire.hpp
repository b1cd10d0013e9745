#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace kestrava::load {

// The load stream as the client speaks it. Integers are unsigned big-endian.
//   client → probe: opening "KVTP/1\r\n" 'L' session(16) number(4);
//                   'Q' seq(4) plannedNs(8) responseLength(4) padLength(2) pad;
//                   'D' kbps(4); 'H'; 'U' length(4) data; 'X'
//   probe → client: 'K' | 'N' reason(1); 'R' seq(4) echoedNs(8) length(4) body;
//                   'B' length(4, 1…131,072) data
struct LoadWire {
    LoadWire() = delete;

    static constexpr std::array<std::uint8_t, 8> magic{'K', 'V', 'T', 'P', '/', '1', '\r', '\n'};
    static constexpr std::uint8_t loadType = 'L';
    static constexpr std::size_t sessionSize = 16;
    static constexpr std::size_t openingSize = 8 + 1 + sessionSize + 4;  // 29

    static constexpr std::uint8_t accept = 'K';
    static constexpr std::uint8_t refuse = 'N';
    // Refusal reasons.
    static constexpr std::uint8_t noRun = 1;
    static constexpr std::uint8_t full = 2;
    static constexpr std::uint8_t notLocal = 3;

    static constexpr std::uint8_t query = 'Q';
    static constexpr std::uint8_t download = 'D';
    static constexpr std::uint8_t halt = 'H';
    static constexpr std::uint8_t upload = 'U';
    static constexpr std::uint8_t farewell = 'X';
    static constexpr std::uint8_t response = 'R';
    static constexpr std::uint8_t block = 'B';

    static constexpr std::size_t queryHeaderSize = 19;
    static constexpr std::size_t responseHeaderSize = 16;  // after the type byte
    static constexpr std::size_t blockHeaderSize = 4;
    static constexpr std::uint32_t maxResponseLength = 1'048'576;
    static constexpr std::uint32_t maxBlockLength = 131'072;
    static constexpr std::int64_t unlimitedUploadLength = 65'536;

    static std::array<std::uint8_t, openingSize> opening(std::span<const std::uint8_t, sessionSize> session,
                                                         std::uint32_t number) noexcept {
        std::array<std::uint8_t, openingSize> out{};
        for (std::size_t i = 0; i < magic.size(); ++i) out[i] = magic[i];
        out[8] = loadType;
        for (std::size_t i = 0; i < sessionSize; ++i) out[9 + i] = session[i];
        store32(out.data() + 25, number);
        return out;
    }

    static void store16(std::uint8_t* p, std::uint16_t v) noexcept {
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
    }
    static void store32(std::uint8_t* p, std::uint32_t v) noexcept {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    static void store64(std::uint8_t* p, std::uint64_t v) noexcept {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    }
};

}  // namespace kestrava::load
