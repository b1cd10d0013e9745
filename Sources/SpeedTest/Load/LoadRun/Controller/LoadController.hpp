#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadBreakingPoint.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"

namespace kestrava {

// Decides once a second during the ramp whether the load stays, steps up,
// goes back or stops, which level counts as sustained and where the network
// first broke. Does no input or output: the owner carries out the decisions.
struct LoadController {
    struct Decision {
        enum class Type { setLevel, event, stop };
        Type type = Type::stop;
        std::int64_t level = 0;
        LoadEvent::Kind kind = LoadEvent::Kind::info;
        std::string text;

        static Decision setLevel(std::int64_t level) { return {Type::setLevel, level, LoadEvent::Kind::info, {}}; }
        static Decision event(LoadEvent::Kind kind, std::string text) {
            return {Type::event, 0, kind, std::move(text)};
        }
        static Decision stop() { return {}; }
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    static constexpr std::size_t windowSize = 5;

    LoadSettings settings;
    double referenceLatencyMs = 0;
    bool networkFilled = false;
    std::optional<double> responseReferenceMs;
    std::vector<double> responseLearning;
    std::int64_t level = 0;
    bool rampPaused = false;
    std::optional<std::int64_t> maxStableLevel;
    std::optional<LoadBreakingPoint> breakingPoint;
    std::int64_t peakLevel = 0;
    double levelSince = 0;
    bool levelBreached = false;
    std::optional<std::int64_t> handledBreachLevel;
    double lastWarningAt = -std::numeric_limits<double>::infinity();
    std::vector<LoadSample> window;
    std::vector<std::vector<double>> echoWindow;
    bool announcedLimit = false;

    LoadController(LoadSettings settings, double start);

    // The newest sample and the echo round trips (ms) since the previous
    // tick; the decisions in the order they must be carried out.
    std::vector<Decision> tick(const LoadSample& sample, const std::vector<double>& echoRTTs);

    // The first stop condition the current windows meet.
    std::optional<std::string> breachCause() const;

    // A move to another level, by the ramp or by hand: restarts the level's
    // clock and empties the windows.
    void moveTo(std::int64_t newLevel, double t);

    // "1.000 conexões" or "50 conexões/s".
    std::string levelText(std::int64_t value) const;

    // Nearest rank: the value at ceil(count × p / 100) − 1, clamped.
    static std::optional<double> percentile(std::vector<double> values, double p);

private:
    std::int64_t rampStep() const;
    bool achieved(const LoadSample& sample) const;
    static std::string mainCause(const load::LoadFailureCounts& counts, bool established);
};

}  // namespace kestrava
