#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "SpeedTest/Load/LoadRun/Path/LoadLevelStats.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPathReference.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadModeChoice.hpp"

namespace kestrava {

namespace detail {
struct FailureTimeline;
}

// A run reduced to its ramp steps, the reference they are compared with and
// the windows held at the target; stored in the run record as "pathData".
struct LoadPathData {
    LoadModeChoice mode = LoadModeChoice::concurrent;
    LoadPathReference reference;
    std::vector<LoadLevelStats> levels;
    std::vector<LoadLevelStats> windows;

    // None without a ramp step or with fewer than 2 load samples. The windows
    // come from `sustained` when given.
    static std::optional<LoadPathData> make(const std::vector<LoadSample>& samples,
                                            const std::optional<std::vector<LoadSample>>& sustained,
                                            LoadModeChoice mode, bool hasDownload, bool hasUpload);

    // Runs of equal level; a level that comes back later is a new group.
    static std::vector<std::vector<LoadSample>> consecutiveGroups(const std::vector<LoadSample>& samples);
    // The rate of opening failures the reference's loss accounts for.
    static double failureFloor(const std::vector<LoadLevelStats>& levels, std::optional<double> referenceLossPercent);
    // The reference from the fill stage, or from the first step's stable
    // samples when the fill is too short; failureFloor 0.
    static LoadPathReference makeReference(const std::vector<LoadSample>& fill, const std::vector<LoadSample>& first,
                                           bool hasDownload, bool hasUpload);
    static std::vector<LoadLevelStats> sustainedWindows(const std::vector<LoadSample>& samples, LoadModeChoice mode,
                                                        bool hasDownload, bool hasUpload);

    friend bool operator==(const LoadPathData&, const LoadPathData&) = default;
};

// Strict: every key required.
void to_json(nlohmann::json& j, const LoadPathData& data);
void from_json(const nlohmann::json& j, LoadPathData& data);

}  // namespace kestrava
