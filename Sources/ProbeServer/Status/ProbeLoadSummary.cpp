#include "ProbeServer/Status/ProbeLoadSummary.hpp"

#include "ProbeServer/Status/RecordFields.hpp"

namespace kestrava {
using detail::RecordFields;

void to_json(nlohmann::ordered_json& j, const ProbeLoadSummary& s) {
    j = nlohmann::ordered_json::object();
    j["reason"] = s.reason;
    RecordFields::put(j, "peakActive", s.peakActive);
    RecordFields::put(j, "accepted", s.accepted);
    RecordFields::put(j, "rejected", s.rejected);
    RecordFields::put(j, "closedByClient", s.closedByClient);
    RecordFields::put(j, "dropped", s.dropped);
    RecordFields::put(j, "requests", s.requests);
    RecordFields::put(j, "memoryMaxMB", s.memoryMaxMB);
}

void from_json(const nlohmann::json& j, ProbeLoadSummary& s) {
    if (!j.is_object()) throw DecodingError("Resumo de Bombardeio inválido");
    auto reason = j.find("reason");
    if (reason == j.end()) throw DecodingError("Falta o campo reason");
    ProbeLoadSummary out;
    out.reason = reason->get<ProbeLoadEndReason>();
    out.peakActive = RecordFields::required<std::int64_t>(j, "peakActive");
    out.accepted = RecordFields::required<std::uint64_t>(j, "accepted");
    out.rejected = RecordFields::required<std::uint64_t>(j, "rejected");
    out.closedByClient = RecordFields::required<std::uint64_t>(j, "closedByClient");
    out.dropped = RecordFields::required<std::uint64_t>(j, "dropped");
    out.requests = RecordFields::required<std::uint64_t>(j, "requests");
    out.memoryMaxMB = RecordFields::optional<double>(j, "memoryMaxMB");
    s = out;
}

}  // namespace kestrava
