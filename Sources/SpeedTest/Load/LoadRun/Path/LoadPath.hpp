#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPathData.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"

namespace kestrava {

// A run judged step by step against its reference: a verdict per metric, a
// health per step, the highest levels held without loss, the rupture and the
// first step the test equipment limited. Computed on demand, never stored.
struct LoadPath {
    enum class Metric { connections, latency, loss, response, bandwidth };
    static constexpr std::array<Metric, 5> allMetrics{Metric::connections, Metric::latency, Metric::loss,
                                                      Metric::response, Metric::bandwidth};

    struct Item {
        enum class Status { ok, worse, noReading, noData };
        Metric metric = Metric::connections;
        Status status = Status::noData;
        double score = 100;
        std::optional<std::string> value;
        std::optional<std::string> effect;
        friend bool operator==(const Item&, const Item&) = default;
    };

    struct Level {
        enum class Status { ok, oscillation, worse, limited, noData };
        std::int64_t index = 0;
        LoadLevelStats stats;
        std::vector<Item> items;
        std::optional<std::int64_t> health;
        Status status = Status::noData;
        std::optional<std::string> limitReason;
        bool unconfirmed = false;

        std::int64_t id() const { return index; }
        std::int64_t level() const { return stats.level; }
        const Item* item(Metric metric) const;
        std::string description() const;
        std::optional<std::string> mainEffect() const;
        friend bool operator==(const Level&, const Level&) = default;
    };

    struct Sustained {
        std::vector<Level> windows;
        double seconds = 0;
        double windowSeconds = 1;
        std::int64_t minHealth = 0;
        std::int64_t maxHealth = 0;
        bool degraded = false;
        friend bool operator==(const Sustained&, const Sustained&) = default;
    };

    LoadPathData data;
    std::vector<Level> levels;
    std::optional<Sustained> sustained;
    std::optional<std::int64_t> clearUpTo;
    std::optional<std::int64_t> above90UpTo;
    std::optional<Level> rupture;
    std::optional<Level> limited;
    std::int64_t target = 0;
    std::string unit;
    // The level the ramp stopped or went back at on a breach, when it did.
    std::optional<std::int64_t> actedOn;

    // Openings still pending at a step's end fail within this time: the last
    // step counts as clear only when it lasted this long.
    static constexpr double connectTimeoutSeconds = 5;

    // None without data or without steps. `actedOn` is the level at which the
    // ramp controller stopped or went back on a breach: its action stands in
    // for the later step that would have confirmed the fall there.
    static std::optional<LoadPath> make(const std::optional<LoadPathData>& data, std::int64_t target, std::string unit,
                                        std::optional<std::int64_t> actedOn = std::nullopt);

    const LoadPathReference& reference() const { return data.reference; }

    static std::optional<std::int64_t> health(const std::vector<Item>& items);
    static Item connections(const LoadLevelStats& stats, const LoadPathReference& reference, LoadModeChoice mode);
    static Item latency(const LoadLevelStats& stats, const LoadPathReference& reference);
    static Item loss(const LoadLevelStats& stats, const LoadPathReference& reference);
    static Item response(const LoadLevelStats& stats, const LoadPathReference& reference);
    static Item bandwidth(const LoadLevelStats& stats, const LoadPathReference& reference);
    static std::string compactSpeeds(const std::vector<std::pair<std::string, double>>& entries);
    static std::optional<std::string> limitReason(const LoadLevelStats& stats);
    // `standing[i]`: a fall at step i that holds without a comparable later
    // step before the cutoff.
    static std::optional<std::size_t> breakIndex(std::int64_t threshold,
                                                 const std::vector<std::optional<std::int64_t>>& healths,
                                                 const std::vector<std::int64_t>& levels,
                                                 const std::vector<std::int64_t>& stable, std::size_t cutoff,
                                                 const std::vector<bool>& standing = {});
    static std::string band(std::int64_t health);
    static std::optional<Quality> quality(std::optional<std::int64_t> health);
    // 0 decimals for exactly 0, 2 below 1, 1 otherwise.
    static std::string adaptivePercent(double value);

    // The texts of the path.
    std::string headline() const;
    std::vector<std::string> narrative() const;
    std::string referenceText() const;
    std::string resolutionText() const;
    std::optional<std::string> failureFloorText() const;
    std::vector<LoadEvent> marks() const;
    std::int64_t highestTested() const;
    std::optional<Level> firstWorse() const;
    std::vector<Level> oscillations() const;
    std::vector<Level> unconfirmed() const;
    std::vector<Metric> noReading() const;

    friend bool operator==(const LoadPath&, const LoadPath&) = default;
};

std::string_view rawValue(LoadPath::Metric metric);
std::optional<LoadPath::Metric> loadPathMetric(std::string_view text);
std::string_view title(LoadPath::Metric metric);
int weight(LoadPath::Metric metric);

}  // namespace kestrava
