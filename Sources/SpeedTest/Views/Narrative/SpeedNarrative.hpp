#pragma once
#include <string>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// The prose that says what a finished test's figures mean. Pure: a figure the
// record lacks drops the sentence or clause that would use it.
struct SpeedNarrative {
    SpeedNarrative() = delete;

    // One sentence on how much of the link the test used.
    static std::string linkSentence(double percent, const SpeedTestResult& result);
    // At most one TCP sentence and one UDP sentence; empty without a probe.
    static std::vector<std::string> probeQualitySentences(const SpeedTestResult& result);

    // The practical TCP payload share of the wire, in percent, for the MTU
    // (1500 when absent, 576 at most as small).
    static double tcpMaximumPercent(const std::optional<std::int64_t>& mtu) noexcept;
};

}  // namespace kestrava
