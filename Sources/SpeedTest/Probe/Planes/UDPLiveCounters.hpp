#pragma once
#include <atomic>
#include <cstdint>

namespace kestrava {

// Packets and bytes of a UDP plane so far, written by its one thread (or the
// origin's reports) and read by the engine at any time.
struct UDPLiveCounters {
    std::atomic<std::int64_t> packets{0};
    std::atomic<std::uint64_t> bytes{0};
};

}  // namespace kestrava
