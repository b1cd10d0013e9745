#include "SpeedTest/Load/Views/Screen/Logic/LoadProbeSideContent.hpp"

#include <limits>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

namespace kestrava {

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

void add(Rows& rows, std::string_view label, const std::optional<std::uint64_t>& value) {
    if (value) rows.emplace_back(label, Fmt::integer(LoadCount::saturated(*value)));
}

void add(Rows& rows, std::string_view label, const std::optional<std::int64_t>& value) {
    if (value) rows.emplace_back(label, Fmt::integer(*value));
}

// The counts that the live counters and the final summary share.
template <typename Figures>
void addCounts(Rows& rows, const Figures& f) {
    add(rows, "Aceitas", f.accepted);
    add(rows, "Recusadas (limite)", f.rejected);
    add(rows, "Fechadas pelo computador", f.closedByClient);
    add(rows, "Caíram", f.dropped);
    add(rows, "Pedidos atendidos", f.requests);
}

std::string percentOrDash(const std::optional<double>& value) {
    return value ? Fmt::percent(*value, 0) : std::string(Fmt::missing);
}

}  // namespace

std::optional<std::int64_t> LoadProbeSideContent::excess(std::int64_t localActive, std::int64_t probeActive) {
    // Wide, so counts at the ends of the range cannot wrap.
    const __int128 d = static_cast<__int128>(localActive) - probeActive;
    const bool warns = localActive < 500 ? d > 10 : d > localActive / 50;
    if (!warns) return std::nullopt;
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    return d > top ? top : static_cast<std::int64_t>(d);
}

LoadProbeSideContent LoadProbeSideContent::make(const std::optional<ProbeLoadCounters>& counters,
                                                const std::optional<ProbeLoadResult>& result,
                                                std::optional<std::int64_t> localActive) {
    LoadProbeSideContent out;
    if (!counters && !result) return out;
    out.showsHint = false;
    if (counters) {
        add(out.rows, "Abertas agora", counters->active);
        add(out.rows, "Pico", counters->peakActive);
        addCounts(out.rows, *counters);
        if (counters->memoryMB) out.rows.emplace_back("Memória do Probe", Fmt::number(*counters->memoryMB, 0) + " MB");
        if (counters->active && localActive) {
            if (const auto d = excess(*localActive, *counters->active))
                out.warning = "O computador acha que tem " + Fmt::integer(*d) +
                              " conexões a mais do que o Probe vê: algo no caminho pode estar descartando conexões "
                              "sem avisar.";
        }
        return out;
    }
    add(out.rows, "Pico de abertas", result->peakActive);
    addCounts(out.rows, *result);
    if (result->cpu)
        out.rows.emplace_back("CPU média / pico",
                              percentOrDash(result->cpu->avg) + " / " + percentOrDash(result->cpu->max));
    return out;
}

}  // namespace kestrava
