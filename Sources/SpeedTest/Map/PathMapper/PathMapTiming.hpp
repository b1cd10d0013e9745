#pragma once
#include <chrono>

#include "Platform/UptimeClock.hpp"

namespace kestrava {

// The pace of the path measurement; tests shorten it.
struct PathMapTiming {
    int pings = 30;
    Duration pingWait = std::chrono::seconds(1);
    Duration pingPause = std::chrono::milliseconds(20);
    int echoes = 30;
    Duration echoWait = std::chrono::milliseconds(300);
    Duration echoPause = std::chrono::milliseconds(20);
    Duration receiveTimeout = std::chrono::milliseconds(50);
    int maxTTL = 8;
    int sweepRounds = 60;
    Duration sweepPause = std::chrono::microseconds(1'500);
    // Unanswered sweep packets in a row after which the sweep stops: three
    // rounds, as many as the first check of the largest size looks at.
    int sweepSilentRun = 18;
    double infoTimeout = 2;
    double peerEchoTimeout = 0.6;
    // After a relayed echo went unanswered, how long the origin has to
    // answer "info", which it answers at once whatever the target does.
    double originCheckTimeout = 3;
    // The longest a whole mapping takes, as the screen promises ("até cerca
    // de um minuto"): the size sweep stops when it is spent.
    Duration budget = std::chrono::seconds(60);
};

}  // namespace kestrava
