#include "SpeedTest/Load/Views/Screen/Logic/LoadRunCardsContent.hpp"

#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

namespace kestrava {

std::vector<LoadRunCardsContent::FailureRow> LoadRunCardsContent::failureRows(const load::LoadFailureCounts& failures) {
    std::vector<FailureRow> rows;
    for (const auto& [kind, n] : breakdown(failures)) {
        const bool local = isLocal(kind);
        rows.push_back({.title = std::string(title(kind)),
                        .count = Fmt::integer(LoadCount::saturated(n)),
                        .meaning = std::string(meaning(kind)),
                        .local = local,
                        .symbol = local ? "laptopcomputer" : "network.slash"});
    }
    return rows;
}

std::vector<LoadRunCardsContent::EventRow> LoadRunCardsContent::eventRows(std::span<const LoadEvent> events) {
    std::vector<EventRow> rows;
    rows.reserve(events.size());
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        rows.push_back({.id = it->id,
                        .t = it->t,
                        .clock = LoadTime::clock(it->t),
                        .symbol = eventSymbol(it->kind),
                        .kind = it->kind,
                        .text = it->text});
    return rows;
}

bool LoadRunCardsContent::shows(const EventRow& row, const LoadEvent& event) {
    const bool sameTime = row.t == event.t || (std::isnan(row.t) && std::isnan(event.t));
    return sameTime && row.id == event.id && row.kind == event.kind && row.text == event.text;
}

std::string_view LoadRunCardsContent::eventSymbol(LoadEvent::Kind kind) {
    switch (kind) {
    case LoadEvent::Kind::step: return "arrow.up.right";
    case LoadEvent::Kind::stable: return "checkmark.seal.fill";
    case LoadEvent::Kind::warning: return "exclamationmark.triangle.fill";
    case LoadEvent::Kind::breach: return "bolt.trianglebadge.exclamationmark.fill";
    case LoadEvent::Kind::info: break;
    }
    return "info.circle";
}

}  // namespace kestrava
