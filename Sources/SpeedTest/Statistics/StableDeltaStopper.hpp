#pragma once
#include <vector>

namespace kestrava {

// When a transfer phase of the internet test may stop: after the minimum time,
// once the last readings stay within a band around the current speed and the
// speed has stopped climbing; always at the maximum time.
struct StableDeltaStopper {
    double minDuration = 0;     // seconds
    double maxDuration = 0;     // seconds
    double stabilityDelta = 0;  // percent of the current speed
    int minStableMeasurements = 0;

    bool isComplete(double testTime, const std::vector<double>& measurements, double speed) const;

    // Index of the highest of the last windowSize values, the earliest among
    // equals; 0 when nothing beats the starting best of 0.
    static int lastWindowMaxIndex(const std::vector<double>& values, int windowSize);
};

}  // namespace kestrava
