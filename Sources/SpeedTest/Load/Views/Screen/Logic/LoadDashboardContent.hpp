#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DesignSystem/Logic/RgbColor.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadDashboardInputs.hpp"

namespace kestrava {

// How the dashboard splits between the live run and the last finished one,
// and what each of its pieces is given.
class LoadDashboardContent {
public:
    // The first slot: the strip and tiles of a live run, or the summary card.
    enum class Top { live, summary, nothing };

    struct LegendItem {
        std::string name;
        std::optional<RgbColor> color;  // none: the palette's secondary colour
        double opacity = 1;
        friend bool operator==(const LegendItem&, const LegendItem&) = default;
    };

    struct ProbeSide {
        std::optional<ProbeLoadCounters> counters;
        std::optional<ProbeLoadResult> result;
        std::optional<std::int64_t> localActive;
    };

    static constexpr std::string_view chartCardTitle = "Linha do tempo";
    static constexpr std::string_view windowLabel = "Janela";

    // Live unless idle with a summary held.
    static bool showsLive(const LoadDashboardInputs& in);
    static bool hasLiveData(const LoadDashboardInputs& in);
    static Top top(const LoadDashboardInputs& in);
    // Charts and cards; otherwise the idle hint.
    static bool showsRun(const LoadDashboardInputs& in);

    static std::span<const LoadSample> samples(const LoadDashboardInputs& in);
    static std::span<const LoadEvent> events(const LoadDashboardInputs& in);
    static const LoadSettings& settings(const LoadDashboardInputs& in);
    static std::optional<double> peakDown(const LoadDashboardInputs& in);
    static std::optional<double> peakUp(const LoadDashboardInputs& in);
    // Where the latency stop fires, in milliseconds; none with that stop off.
    static std::optional<double> latencyThreshold(const LoadDashboardInputs& in);
    // The vertical rules of the connections chart.
    static std::vector<LoadEvent> marks(const LoadDashboardInputs& in);
    static load::LoadFailureCounts failures(const LoadDashboardInputs& in);
    static ProbeSide probeSide(const LoadDashboardInputs& in);

    static std::string connectionsTitle(LoadModeChoice mode);
    static std::vector<LegendItem> connectionsLegend(LoadModeChoice mode);
    // Only the series the latency chart can draw for these samples.
    static std::vector<LegendItem> latencyLegend(std::span<const LoadSample> visible);
    static std::vector<LegendItem> failuresLegend();
    static std::vector<LegendItem> throughputLegend();
};

}  // namespace kestrava
