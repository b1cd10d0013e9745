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

    // The openings a level still had in flight when the controller left it:
    // their time-outs arrive at the next level and are charged back here.
    struct OpeningTail {
        std::int64_t level = 0;
        std::uint64_t pending = 0;       // openings not yet resolved at the move
        double until = 0;                // run-clock time after which none can still fail
        std::vector<LoadSample> window;  // the left level's last samples, charged
    };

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
    // The load engines' connect time-out: no level counts as sustained before
    // its openings had that long to fail.
    double connectTimeoutSeconds = 5;
    // Oldest first: older openings time out first.
    std::vector<OpeningTail> openingTails;

    LoadController(LoadSettings settings, double start);

    // The newest sample and the echo round trips (ms) since the previous
    // tick; the decisions in the order they must be carried out.
    std::vector<Decision> tick(const LoadSample& sample, const std::vector<double>& echoRTTs);

    // The first stop condition the current windows meet.
    std::optional<std::string> breachCause() const;
    // The same tests over the given windows.
    std::optional<std::string> breachCause(const std::vector<LoadSample>& samples,
                                           const std::vector<std::vector<double>>& echoes) const;

    // A move to another level, by the ramp or by hand: restarts the level's
    // clock and empties the windows.
    void moveTo(std::int64_t newLevel, double t);

    // "1.000 conexões" or "50 conexões/s".
    std::string levelText(std::int64_t value) const;

    // Nearest rank: the value at ceil(count × p / 100) − 1, clamped.
    static std::optional<double> percentile(std::vector<double> values, double p);

private:
    std::int64_t rampStep() const;
    // Takes the late opening failures of the levels left out of the sample
    // and charges them there; the levels that were charged.
    std::vector<std::int64_t> chargeTails(LoadSample& sample);
    // The opening-failure test alone, over however many samples a level had.
    std::optional<std::string> openingCause(const std::vector<LoadSample>& samples) const;
    // A stop condition met at `breached`: records it and adds the decisions of
    // the stop action; true when the tick ends there.
    bool breach(std::int64_t breached, const std::string& cause, double t, std::vector<Decision>& out);
    bool achieved(const LoadSample& sample) const;
    static std::string mainCause(const load::LoadFailureCounts& counts, bool established);
};

}  // namespace kestrava
