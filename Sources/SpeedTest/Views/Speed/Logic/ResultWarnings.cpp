#include "SpeedTest/Views/Speed/Logic/ResultWarnings.hpp"

#include "SpeedTest/Model/Live/SpeedErrorText.hpp"

namespace kestrava {

bool ResultWarnings::isProbeCPU(std::string_view warning) {
    return warning.starts_with("A CPU do PC do Probe ficou em ");
}

std::vector<std::string> ResultWarnings::listed(const SpeedTestResult& result) {
    std::vector<std::string> out;
    const bool noticed = result.probeCPUMayLimit();
    for (const auto& warning : result.warnings) {
        if (noticed && isProbeCPU(warning)) continue;
        out.push_back(SpeedErrorText::continued(warning));
    }
    return out;
}

std::vector<std::string> ResultWarnings::noticed(const std::vector<std::string>& live) {
    std::vector<std::string> out;
    for (const auto& warning : live)
        if (!isProbeCPU(warning)) out.push_back(warning);
    return out;
}

}  // namespace kestrava
