#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrava {

// Raw bytes as they travel on the probe's sockets.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Every multi-byte integer of the protocol travels big-endian.
namespace BigEndian {

template <typename T>
inline void append(Bytes& out, T value) {
    for (std::size_t i = sizeof(T); i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <typename T>
inline void store(std::uint8_t* at, T value) noexcept {
    for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

// Reads sizeof(T) bytes at `at`; the caller has checked the length.
template <typename T>
inline T load(const std::uint8_t* at) noexcept {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | at[i]);
    return value;
}

}  // namespace BigEndian
}  // namespace kestrava
