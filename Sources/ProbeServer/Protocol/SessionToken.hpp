#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ProbeServer/Protocol/Bytes.hpp"

namespace kestrava {

// Ties data connections, load connections and UDP test packets to the control
// session that received it in its welcome. On the wire: 16 bytes, high word
// big-endian, then low word big-endian.
struct SessionToken {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    static constexpr std::size_t wireSize = 16;

    // Two 64-bit values of the system's random generator (getrandom), high first.
    static SessionToken random();

    // The 32 lower-case hexadecimal digits, high word first ("%016llx%016llx").
    std::string description() const;

    std::array<std::uint8_t, wireSize> bytes() const noexcept;
    void append(Bytes& out) const;
    // Reads 16 bytes at `at`; the caller has checked the length.
    static SessionToken load(const std::uint8_t* at) noexcept;

    friend constexpr bool operator==(const SessionToken&, const SessionToken&) noexcept = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::SessionToken> {
    std::size_t operator()(const kestrava::SessionToken& t) const noexcept {
        return std::hash<std::uint64_t>{}(t.high ^ (t.low * 0x9E3779B97F4A7C15ull + (t.high << 6) + (t.high >> 2)));
    }
};
