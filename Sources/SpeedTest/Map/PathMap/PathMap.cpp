#include "SpeedTest/Map/PathMap/PathMap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Storage/ISO8601.hpp"
#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava {

using detail::JsonFields;
using json = nlohmann::json;

const std::string_view PathMap::footnote =
    "Sem senhas nem acesso aos equipamentos: o mapa mostra o que este computador e o Probe enxergam (Wi-Fi, "
    "endereços, placas, links e tempos). Switches sem gerenciamento não se identificam; com este computador no cabo e "
    "o Probe 1.2.0, o Kestrava estima quantos são pelo tempo de pacotes pequenos e grandes (experimental). "
    "Tracejado = deduzido.";

namespace {

constexpr std::array<std::string_view, 7> nodeKindTexts{"mac", "routerWithWiFi", "accessPoint", "router",
                                                        "hop", "switches",       "probe"};
constexpr std::array<std::string_view, 3> mediumTexts{"wifi", "cable", "routed"};

// Linear interpolation between the closest ranks of a sorted series.
double interpolated(const std::vector<double>& sorted, double p) {
    const double x = static_cast<double>(sorted.size() - 1) * p / 100.0;
    const auto lo = static_cast<std::size_t>(std::floor(x));
    const auto hi = static_cast<std::size_t>(std::ceil(x));
    return sorted[lo] + (x - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

}  // namespace

std::optional<PathMap::Latency> PathMap::Latency::make(const std::vector<std::optional<double>>& roundTrips) {
    std::vector<double> answered;
    for (const auto& rtt : roundTrips)
        if (rtt) answered.push_back(*rtt);
    if (answered.empty()) return std::nullopt;
    auto sorted = answered;
    std::sort(sorted.begin(), sorted.end());
    Latency l;
    l.sent = static_cast<std::int64_t>(roundTrips.size());
    l.received = static_cast<std::int64_t>(answered.size());
    l.minMs = sorted.front();
    l.medianMs = interpolated(sorted, 50);
    l.p95Ms = interpolated(sorted, 95);
    if (answered.size() > 1) {
        double sum = 0;
        for (std::size_t i = 0; i + 1 < answered.size(); ++i) sum += std::fabs(answered[i + 1] - answered[i]);
        l.jitterMs = sum / static_cast<double>(answered.size() - 1);
    }
    return l;
}

double PathMap::Latency::lossPercent() const {
    if (sent <= 0) return 0;
    return static_cast<double>(sent - received) / static_cast<double>(sent) * 100.0;
}

std::string PathMap::Latency::text() const { return Fmt::ms(medianMs) + " (p95 " + Fmt::ms(p95Ms) + ")"; }

std::string PathMap::summaryLine() const {
    static constexpr std::string_view arrow = " \xE2\x86\x92 ";
    std::string line;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) line += arrow;
        line += nodes[i].title;
        // A route deduced, not traced, is no device: it reads in parentheses.
        if (i + 1 < nodes.size() && i < segments.size() && segments[i].medium == Medium::routed &&
            segments[i].inferred && !segments[i].title.empty()) {
            std::string stretch = segments[i].title;
            if (stretch[0] >= 'A' && stretch[0] <= 'Z') stretch[0] = static_cast<char>(stretch[0] - 'A' + 'a');
            line += std::string(arrow) + "(" + stretch + ")";
        }
    }
    return line;
}

std::string_view rawValue(PathMap::NodeKind kind) { return nodeKindTexts[static_cast<std::size_t>(kind)]; }

std::optional<PathMap::NodeKind> pathMapNodeKind(std::string_view text) {
    for (std::size_t i = 0; i < nodeKindTexts.size(); ++i)
        if (nodeKindTexts[i] == text) return static_cast<PathMap::NodeKind>(i);
    return std::nullopt;
}

std::string_view rawValue(PathMap::Medium medium) { return mediumTexts[static_cast<std::size_t>(medium)]; }

std::optional<PathMap::Medium> pathMapMedium(std::string_view text) {
    for (std::size_t i = 0; i < mediumTexts.size(); ++i)
        if (mediumTexts[i] == text) return static_cast<PathMap::Medium>(i);
    return std::nullopt;
}

void to_json(json& j, const PathMap::NodeKind& kind) { j = std::string(rawValue(kind)); }
void from_json(const json& j, PathMap::NodeKind& kind) {
    auto parsed = j.is_string() ? pathMapNodeKind(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Tipo de equipamento inválido: " + j.dump());
    kind = *parsed;
}

void to_json(json& j, const PathMap::Medium& medium) { j = std::string(rawValue(medium)); }
void from_json(const json& j, PathMap::Medium& medium) {
    auto parsed = j.is_string() ? pathMapMedium(j.get_ref<const std::string&>()) : std::nullopt;
    if (!parsed) throw DecodingError("Meio inválido: " + j.dump());
    medium = *parsed;
}

void to_json(json& j, const PathMap::Detail& d) { j = json{{"label", d.label}, {"value", d.value}}; }
void from_json(const json& j, PathMap::Detail& d) {
    JsonFields::object(j, "detail");
    d = PathMap::Detail(JsonFields::required<std::string>(j, "label"), JsonFields::required<std::string>(j, "value"));
}

void to_json(json& j, const PathMap::Node& n) {
    json out = json::object();
    out["id"] = n.id;
    out["kind"] = n.kind;
    out["title"] = n.title;
    JsonFields::putOptional(out, "name", n.name);
    JsonFields::putOptional(out, "address", n.address);
    out["details"] = n.details;
    out["inferred"] = n.inferred;
    j = std::move(out);
}
void from_json(const json& j, PathMap::Node& n) {
    JsonFields::object(j, "node");
    PathMap::Node out;
    out.id = JsonFields::required<std::int64_t>(j, "id");
    out.kind = JsonFields::required<PathMap::NodeKind>(j, "kind");
    out.title = JsonFields::required<std::string>(j, "title");
    out.name = JsonFields::optional<std::string>(j, "name");
    out.address = JsonFields::optional<std::string>(j, "address");
    out.details = JsonFields::requiredList<PathMap::Detail>(j, "details");
    out.inferred = JsonFields::required<bool>(j, "inferred");
    n = std::move(out);
}

void to_json(json& j, const PathMap::Segment& s) {
    json out = json::object();
    out["id"] = s.id;
    out["medium"] = s.medium;
    out["title"] = s.title;
    JsonFields::putOptional(out, "headline", s.headline);
    out["details"] = s.details;
    if (s.quality) out["quality"] = *s.quality;
    JsonFields::putOptional(out, "note", s.note);
    out["inferred"] = s.inferred;
    j = std::move(out);
}
void from_json(const json& j, PathMap::Segment& s) {
    JsonFields::object(j, "segment");
    PathMap::Segment out;
    out.id = JsonFields::required<std::int64_t>(j, "id");
    out.medium = JsonFields::required<PathMap::Medium>(j, "medium");
    out.title = JsonFields::required<std::string>(j, "title");
    out.headline = JsonFields::optional<std::string>(j, "headline");
    out.details = JsonFields::requiredList<PathMap::Detail>(j, "details");
    out.quality = JsonFields::optional<Quality>(j, "quality");
    out.note = JsonFields::optional<std::string>(j, "note");
    out.inferred = JsonFields::required<bool>(j, "inferred");
    s = std::move(out);
}

void to_json(json& j, const PathMap::Latency& l) {
    json out = json::object();
    out["sent"] = l.sent;
    out["received"] = l.received;
    JsonFields::put(out, "minMs", l.minMs);
    JsonFields::put(out, "medianMs", l.medianMs);
    JsonFields::put(out, "p95Ms", l.p95Ms);
    JsonFields::put(out, "jitterMs", l.jitterMs);
    j = std::move(out);
}
void from_json(const json& j, PathMap::Latency& l) {
    JsonFields::object(j, "latency");
    PathMap::Latency out;
    out.sent = JsonFields::required<std::int64_t>(j, "sent");
    out.received = JsonFields::required<std::int64_t>(j, "received");
    out.minMs = JsonFields::required<double>(j, "minMs");
    out.medianMs = JsonFields::required<double>(j, "medianMs");
    out.p95Ms = JsonFields::required<double>(j, "p95Ms");
    out.jitterMs = JsonFields::required<double>(j, "jitterMs");
    l = out;
}

void to_json(json& j, const PathMap::WiredEstimate& w) {
    json out = json::object();
    JsonFields::put(out, "slopeNsPerByte", w.slopeNsPerByte);
    JsonFields::putOptional(out, "switches", w.switches);
    JsonFields::putOptional(out, "switchesRaw", w.switchesRaw);
    out["confident"] = w.confident;
    JsonFields::putOptional(out, "macLinkMbps", w.macLinkMbps);
    JsonFields::putOptional(out, "probeLinkMbps", w.probeLinkMbps);
    out["samples"] = w.samples;
    j = std::move(out);
}
void from_json(const json& j, PathMap::WiredEstimate& w) {
    JsonFields::object(j, "wired");
    PathMap::WiredEstimate out;
    out.slopeNsPerByte = JsonFields::required<double>(j, "slopeNsPerByte");
    out.switches = JsonFields::optional<std::int64_t>(j, "switches");
    out.switchesRaw = JsonFields::optional<double>(j, "switchesRaw");
    out.confident = JsonFields::required<bool>(j, "confident");
    out.macLinkMbps = JsonFields::optional<double>(j, "macLinkMbps");
    out.probeLinkMbps = JsonFields::optional<double>(j, "probeLinkMbps");
    out.samples = JsonFields::required<std::int64_t>(j, "samples");
    w = out;
}

void to_json(json& j, const PathMap& m) {
    json out = json::object();
    ISO8601::encode(out["date"], m.date);
    out["probeName"] = m.probeName;
    out["nodes"] = m.nodes;
    out["segments"] = m.segments;
    out["findings"] = m.findings;
    if (m.toGateway) out["toGateway"] = *m.toGateway;
    if (m.toProbe) out["toProbe"] = *m.toProbe;
    if (m.wired) out["wired"] = *m.wired;
    j = std::move(out);
}
void from_json(const json& j, PathMap& m) {
    JsonFields::object(j, "pathMap");
    PathMap out;
    auto date = j.find("date");
    if (date == j.end()) throw DecodingError("Campo obrigatório ausente: \"date\"");
    out.date = ISO8601::decode(*date);
    out.probeName = JsonFields::required<std::string>(j, "probeName");
    out.nodes = JsonFields::requiredList<PathMap::Node>(j, "nodes");
    out.segments = JsonFields::requiredList<PathMap::Segment>(j, "segments");
    out.findings = JsonFields::requiredList<std::string>(j, "findings");
    out.toGateway = JsonFields::optional<PathMap::Latency>(j, "toGateway");
    out.toProbe = JsonFields::optional<PathMap::Latency>(j, "toProbe");
    out.wired = JsonFields::optional<PathMap::WiredEstimate>(j, "wired");
    m = std::move(out);
}

}  // namespace kestrava
