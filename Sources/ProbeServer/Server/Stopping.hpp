#pragma once
#include <cstdint>

namespace kestrava {

// The stop phase of a running TCP test: 2 s for the streams to end by
// themselves, then their sockets are shut down, and 4 s after the stop began
// the result is built with whatever has reported.
struct Stopping {
    std::uint64_t forceAtNs = 0;
    std::uint64_t giveUpNs = 0;
    bool forced = false;
    bool byClient = false;
};

}  // namespace kestrava
