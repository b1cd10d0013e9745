#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "SpeedTest/Results/Uuid.hpp"

namespace kestrava {

// One line of a load run's timeline.
struct LoadEvent {
    enum class Kind { info, step, stable, warning, breach };

    Uuid id;
    double t = 0;  // seconds on the run clock
    Kind kind = Kind::info;
    std::string text;

    // Every event made gets its own id: views tell events apart by it.
    LoadEvent();
    // A new event with a fresh random id.
    LoadEvent(double t, Kind kind, std::string text);

    friend bool operator==(const LoadEvent&, const LoadEvent&) = default;
};

std::string_view rawValue(LoadEvent::Kind kind);
std::optional<LoadEvent::Kind> loadEventKind(std::string_view text);

// All four keys required; a bad UUID or kind throws DecodingError.
void to_json(nlohmann::json& j, const LoadEvent::Kind& kind);
void from_json(const nlohmann::json& j, LoadEvent::Kind& kind);
void to_json(nlohmann::json& j, const LoadEvent& event);
void from_json(const nlohmann::json& j, LoadEvent& event);

}  // namespace kestrava
