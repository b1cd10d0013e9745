#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrava {

// The one block every upload body is cut from: 256 KiB of random bytes, so
// that nothing on the path can compress it. Made once, kept for the process.
struct UploadPayload {
    UploadPayload() = delete;

    static constexpr std::size_t blockSize = 262'144;

    // The shared block; the first call makes it, concurrent first calls wait for it.
    static std::span<const std::uint8_t, blockSize> block() noexcept;
};

}  // namespace kestrava
