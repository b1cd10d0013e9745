#pragma once
#include <set>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadTip.hpp"

namespace kestrava {

// The built-in tip catalogue, grouped by trigger in the triggers' order.
struct LoadTips {
    LoadTips() = delete;

    // Built once on first use, read-only afterwards (safe from any thread).
    static const std::vector<LoadTip>& catalog();
    // Catalogue order.
    static std::vector<LoadTip> tips(const std::set<LoadTipTrigger>& triggers);
};

}  // namespace kestrava
