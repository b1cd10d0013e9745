#pragma once
#include <optional>
#include <string>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

// One row per kind of test and interface: the means of its newest 10 tests.
struct InterfaceComparison {
    static constexpr std::size_t recentCount = 10;

    struct Row {
        std::string id;  // "lan|eth0"
        SpeedTestKind kind = SpeedTestKind::internet;
        SpeedTestResult::InterfaceInfo interface;
        std::size_t count = 0;
        std::optional<double> download;
        std::optional<double> upload;
        std::optional<double> ping;
        SpeedTestResult::Date last;
    };

    // `filtered` newest first; internet rows before LAN rows, then by display name.
    static std::vector<Row> rows(const std::vector<SpeedTestResult>& filtered);
};

}  // namespace kestrava
