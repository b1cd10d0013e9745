#pragma once
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The warnings a result card lists under its narrative, as the notices of a
// running test read them: a reason after the colon continues the sentence in
// lower case. The probe's CPU warning is left out wherever the CPU notice
// (with the peak and what to do) stands for it.
struct ResultWarnings {
    ResultWarnings() = delete;

    static std::vector<std::string> listed(const SpeedTestResult& result);
    // The live warnings a LAN screen gives an "Atenção" notice each: the CPU
    // notice speaks for the busy far PC, during the run and in its results.
    static std::vector<std::string> noticed(const std::vector<std::string>& live);
    // The warning the probe engine gives for a busy far PC.
    static bool isProbeCPU(std::string_view warning);
};

}  // namespace kestrava
