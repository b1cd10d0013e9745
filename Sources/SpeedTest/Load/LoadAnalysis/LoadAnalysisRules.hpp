#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadMetrics.hpp"
#include "SpeedTest/Probe/Protocol/LoadEndReason.hpp"

namespace kestrava {

struct LoadRunSummary;

// The rules of the load analysis, one family per source file.
namespace loadrules {

using Finding = LoadAnalysis::Finding;

std::vector<Finding> connectionFindings(const LoadMetrics& m, const LoadRunSummary& run, const LoadPath* path);
std::vector<Finding> pathFindings(const LoadPath& path);
std::vector<Finding> throughputFindings(const LoadMetrics& m);
std::vector<Finding> latencyFindings(const LoadMetrics& m);
std::vector<Finding> otherFindings(const LoadMetrics& m, const LoadRunSummary& run);
std::string verdict(const LoadMetrics& m, const std::vector<Finding>& findings);

std::set<LoadTipTrigger> triggers(const LoadMetrics& m, const LoadRunSummary& run,
                                  const std::vector<Finding>& findings);
std::optional<std::string> stressContext(const LoadMetrics& m, const LoadRunSummary& run);
std::vector<LoadAnalysis::NormalUseItem> normalUse(const LoadMetrics& m, const LoadRunSummary& run);

// 0 decimals for exactly 0, 2 below 1, 1 otherwise.
std::string percent(double value);
// 2 decimals below 1, 1 otherwise.
std::string percent2(double value);
std::string upperFirst(std::string text);
// "parado por você", "limite de tempo", …
std::string endText(LoadEndReason reason);

}  // namespace loadrules
}  // namespace kestrava
