#pragma once
#include <cstdint>
#include <vector>

#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"

namespace kestrava {

// The openings the client writes first on a TCP connection.
struct KVTPPreamble {
    KVTPPreamble() = delete;

    // The preamble and the type byte ('C', 'D' or 'L'): 9 bytes.
    static std::vector<std::uint8_t> opening(char type);
    // Preamble, "D", the 16 token bytes, the direction (0 download, 1 upload)
    // and the stream number high byte first: 28 bytes.
    static std::vector<std::uint8_t> data(const KVTPSession& session, SpeedDirection direction, std::uint16_t stream);
};

}  // namespace kestrava
