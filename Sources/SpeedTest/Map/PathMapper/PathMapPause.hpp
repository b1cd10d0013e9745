#pragma once
#include <stop_token>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

// The pause between two requests of a series; a stop request cuts it short.
struct PathMapPause {
    PathMapPause() = delete;
    static void sleep(Duration duration, std::stop_token stop);
};

}  // namespace kestrava
