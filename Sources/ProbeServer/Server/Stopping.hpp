#pragma once
#include "Platform/UptimeClock.hpp"

namespace kestrava {

// The stop phase of a running TCP test: 2 s for the streams to end by
// themselves, then their sockets are shut down, and 4 s after the stop began
// the result is built with whatever has reported.
struct Stopping {
    UptimeInstant forceAt{};
    UptimeInstant giveUp{};
    bool forced = false;
    bool byClient = false;
};

}  // namespace kestrava
