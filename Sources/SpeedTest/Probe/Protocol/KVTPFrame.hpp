#pragma once
#include <cstdint>
#include <optional>
#include <span>

namespace kestrava {

// The client's reading of a control frame header: 4 bytes big-endian, a body
// of 1 to 65,536 bytes.
struct KVTPFrame {
    KVTPFrame() = delete;

    static constexpr std::size_t headerSize = 4;
    static constexpr std::uint32_t maxBody = 65'536;

    static constexpr std::uint32_t length(std::span<const std::uint8_t, headerSize> header) noexcept {
        return (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) |
               std::uint32_t{header[3]};
    }
    // The body length, or nullopt for 0 or more than 64 KiB.
    static constexpr std::optional<std::uint32_t> acceptedLength(
        std::span<const std::uint8_t, headerSize> header) noexcept {
        const std::uint32_t n = length(header);
        if (n == 0 || n > maxBody) return std::nullopt;
        return n;
    }
};

}  // namespace kestrava
