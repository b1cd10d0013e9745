#pragma once
#include <string>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadTipTrigger.hpp"

namespace kestrava {

// One improvement tip: a line, the plain advice, the note for whoever
// configures the network, and the pages that note rests on.
struct LoadTip {
    std::string id;
    LoadTipTrigger trigger = LoadTipTrigger::allGood;
    std::string title;
    std::string advice;
    std::string technical;
    std::vector<std::string> sources;

    friend bool operator==(const LoadTip&, const LoadTip&) = default;
};

}  // namespace kestrava
