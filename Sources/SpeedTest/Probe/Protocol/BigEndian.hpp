#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace kestrava::kvtp {

// Network-order reads and writes of the client (the probe server has its own). No bounds checks: callers keep offset
// plus width inside the span.
struct BigEndian {
    BigEndian() = delete;

    static constexpr std::uint32_t uint32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    }
    static constexpr std::uint64_t uint64(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
        return (std::uint64_t{uint32(bytes, at)} << 32) | uint32(bytes, at + 4);
    }
    static constexpr void write(std::uint32_t value, std::span<std::uint8_t> into, std::size_t at) noexcept {
        for (int i = 0; i < 4; ++i) into[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
    static constexpr void write(std::uint64_t value, std::span<std::uint8_t> into, std::size_t at) noexcept {
        for (int i = 0; i < 8; ++i) into[at + i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
    static void append(std::uint16_t value, std::vector<std::uint8_t>& to) {
        to.push_back(static_cast<std::uint8_t>(value >> 8));
        to.push_back(static_cast<std::uint8_t>(value));
    }
};

}  // namespace kestrava::kvtp
