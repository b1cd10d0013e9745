#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SpeedTest/Probe/Protocol/ProbeLoadCounters.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"

namespace kestrava {

// What the probe-side card shows: the probe's live counters, else its final
// summary, and a warning when this computer holds clearly more connections
// than the probe sees.
struct LoadProbeSideContent {
    static constexpr std::string_view hintText = "Os números do Probe chegam a cada meio segundo durante o Bombardeio.";

    // Shown instead of the rows when the probe has sent nothing yet.
    bool showsHint = true;
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<std::string> warning;

    static LoadProbeSideContent make(const std::optional<ProbeLoadCounters>& counters,
                                     const std::optional<ProbeLoadResult>& result,
                                     std::optional<std::int64_t> localActive);
    // How many more connections this computer counts than the probe, when
    // that is enough to suspect a silent drop on the path.
    static std::optional<std::int64_t> excess(std::int64_t localActive, std::int64_t probeActive);
};

}  // namespace kestrava
