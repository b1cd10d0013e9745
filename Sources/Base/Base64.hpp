#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace kestrava {

// The standard base64 of RFC 4648: "=" completes the last group, no line breaks.
struct Base64 {
    Base64() = delete;
    static std::string encode(std::span<const std::uint8_t> bytes);
    // The length encode gives for that many bytes.
    static constexpr std::size_t encodedLength(std::size_t bytes) noexcept { return (bytes + 2) / 3 * 4; }
};

}  // namespace kestrava
