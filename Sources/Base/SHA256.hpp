#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrava {

// SHA-256 (FIPS 180-4), incremental. Small and self-contained so that the
// checks of downloaded builds need no crypto library of their own.
class SHA256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    SHA256() noexcept;
    void update(std::span<const std::uint8_t> bytes) noexcept;
    // The digest of everything given; the object is spent afterwards.
    Digest finish() noexcept;

    static Digest of(std::span<const std::uint8_t> bytes) noexcept;
    static Digest of(std::string_view text) noexcept;
    // 64 lower-case hexadecimal digits.
    static std::string hex(const Digest& digest);

private:
    void block(const std::uint8_t* data) noexcept;

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace kestrava
