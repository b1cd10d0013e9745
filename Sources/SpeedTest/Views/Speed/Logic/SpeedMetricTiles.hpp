#pragma once
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/Speed/Logic/MetricTileContent.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The tiles of the metrics grid: download, upload, ping, loaded latency,
// jitter and loss, then, for a probe, retransmissions, UDP jitter and UDP
// loss. `serviceName` is the public speed-test service the internet ping
// help names.
struct SpeedMetricTiles {
    SpeedMetricTiles() = delete;

    static std::vector<MetricTileContent> tiles(const SpeedFigures& figures,
                                                std::string_view serviceName = SpeedTestResult::internetServiceName);

    static MetricTileContent speedTile(const SpeedFigures& f, SpeedDirection direction);
    static MetricTileContent pingTile(const SpeedFigures& f, std::string_view serviceName);
    static MetricTileContent loadedTile(const SpeedFigures& f);
    static MetricTileContent jitterTile(const SpeedFigures& f);
    static MetricTileContent lossTile(const SpeedFigures& f);
    static MetricTileContent retransmitTile(const SpeedFigures& f);
    static MetricTileContent udpJitterTile(const SpeedFigures& f);
    static MetricTileContent udpLossTile(const SpeedFigures& f);
    static std::optional<std::string> speedFootnote(const SpeedFigures& f, SpeedDirection direction);

    // "1 conexão", "3 conexões", "0 conexões".
    static std::string connectionsText(std::int64_t count);
};

}  // namespace kestrava
