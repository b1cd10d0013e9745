#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>
#include <vector>

namespace kestrava {

// The prose of a finished speed test: what its figures mean, in short
// Portuguese sentences. Pure; a figure the record lacks drops the sentence or
// clause that would have used it.
struct SpeedNarrative {
    SpeedNarrative() = delete;

    // The whole paragraph, sentences joined by one space.
    static std::string summary(const SpeedTestResult& result);
    static std::string linkSentence(double percent, const SpeedTestResult& result);
    // Bufferbloat, queue direction, Wi-Fi hint, HTTP note and loss, in order.
    static std::vector<std::string> lanLatencySentences(const SpeedTestResult& result);
    // At most one TCP and one UDP sentence; empty without a probe.
    static std::vector<std::string> probeQualitySentences(const SpeedTestResult& result);
    static std::string peerDescription(const SpeedTestResult& result);

    // (m − 52) ÷ (m + 38) × 100, the MTU raised to 576 when below 577.
    static double tcpMaximumPercent(std::optional<std::int64_t> mtu);
};

}  // namespace kestrava
