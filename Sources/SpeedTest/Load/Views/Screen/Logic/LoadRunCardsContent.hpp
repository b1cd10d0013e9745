#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LoadEngine/Types/LoadFailureCounts.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"
#include "SpeedTest/Results/Uuid.hpp"

namespace kestrava {

// The rows of the failures and events cards of the dashboard.
class LoadRunCardsContent {
public:
    static constexpr std::string_view noFailuresText = "Nenhuma falha até agora.";
    static constexpr std::string_view failuresHint = "Passe o mouse sobre um tipo para ver o que costuma significar.";
    static constexpr std::string_view noEventsText = "Mudanças de nível, níveis sustentados e problemas aparecem aqui.";

    struct FailureRow {
        std::string title;
        std::string count;
        std::string meaning;
        // Ports or open files of this computer ran out, not the network.
        bool local = false;
        std::string_view symbol;
    };
    struct EventRow {
        Uuid id;
        double t = 0;
        std::string clock;
        std::string_view symbol;
        LoadEvent::Kind kind = LoadEvent::Kind::info;
        std::string text;
    };

    // Largest count first; empty when nothing failed.
    static std::vector<FailureRow> failureRows(const load::LoadFailureCounts& failures);
    // Newest first.
    static std::vector<EventRow> eventRows(std::span<const LoadEvent> events);
    static std::string_view eventSymbol(LoadEvent::Kind kind);
    // The row shows that event: same id, time, kind and text. An id alone
    // says nothing: records stored before every event had its own share one.
    static bool shows(const EventRow& row, const LoadEvent& event);
};

}  // namespace kestrava
