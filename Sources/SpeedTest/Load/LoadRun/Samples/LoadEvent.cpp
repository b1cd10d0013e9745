#include "SpeedTest/Load/LoadRun/Samples/LoadEvent.hpp"

#include "SpeedTest/Load/LoadSettings/LoadEnumText.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;

namespace {
constexpr detail::LoadEnumText<LoadEvent::Kind, 5> texts{{"info", "step", "stable", "warning", "breach"},
                                                         "Tipo de evento"};
}

LoadEvent::LoadEvent() : id(Uuid::random()) {}

LoadEvent::LoadEvent(double t, Kind kind, std::string text)
    : id(Uuid::random()), t(t), kind(kind), text(std::move(text)) {}

std::string_view rawValue(LoadEvent::Kind kind) { return texts.raw(kind); }
std::optional<LoadEvent::Kind> loadEventKind(std::string_view text) { return texts.parse(text); }

void to_json(nlohmann::json& j, const LoadEvent::Kind& kind) { texts.write(j, kind); }
void from_json(const nlohmann::json& j, LoadEvent::Kind& kind) { kind = texts.read(j); }

void to_json(nlohmann::json& j, const LoadEvent& e) {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = e.id;
    JsonFields::put(out, "t", e.t);
    out["kind"] = e.kind;
    out["text"] = e.text;
    j = std::move(out);
}

void from_json(const nlohmann::json& j, LoadEvent& e) {
    JsonFields::object(j, "event");
    LoadEvent out;
    out.id = JsonFields::required<Uuid>(j, "id");
    out.t = JsonFields::required<double>(j, "t");
    out.kind = JsonFields::required<LoadEvent::Kind>(j, "kind");
    out.text = JsonFields::required<std::string>(j, "text");
    e = std::move(out);
}

}  // namespace kestrava
