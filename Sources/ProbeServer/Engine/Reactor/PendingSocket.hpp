#pragma once
#include <array>
#include <cstdint>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A connection whose opening bytes are still being read: the 9-byte preamble,
// then the 19-byte data hello ('D', 28 in all) or the 20-byte load hello
// ('L', 29 in all).
struct PendingSocket {
    static constexpr int capacity = 29;
    static constexpr int preambleLength = 9;
    static constexpr int dataLength = 28;
    static constexpr int loadLength = 29;

    UniqueFd fd;
    std::uint64_t id = 0;  // never 0
    IPv4Address peer;
    std::array<std::uint8_t, capacity> bytes{};
    int have = 0;
    int need = preambleLength;
};

}  // namespace kestrava
