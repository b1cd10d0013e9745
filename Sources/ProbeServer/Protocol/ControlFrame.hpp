#pragma once
#include <cstddef>
#include <cstdint>

#include "ProbeServer/Protocol/Bytes.hpp"

namespace kestrava {

// A control frame: the body length as 4 bytes big-endian, then the body (one
// JSON object in UTF-8). Both directions of a control connection use it.
struct ControlFrame {
    ControlFrame() = delete;

    static constexpr std::size_t headerSize = 4;
    static constexpr std::uint32_t minBodySize = 1;
    static constexpr std::uint32_t maxBodySize = 65'536;

    static constexpr bool acceptsLength(std::uint32_t length) noexcept {
        return length >= minBodySize && length <= maxBodySize;
    }

    // Length header followed by the body. The limit is not checked here:
    // whoever builds the body keeps it far below 64 KiB.
    static Bytes encode(ByteView body);
};

}  // namespace kestrava
