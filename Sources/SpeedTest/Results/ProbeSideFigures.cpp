#include "SpeedTest/Results/ProbeSideFigures.hpp"

#include <algorithm>
#include <string>

#include "SpeedTest/Results/JsonFields.hpp"

namespace kestrava::speedresult {
using detail::JsonFields;

using nlohmann::json;

std::string_view rawValue(Side side) {
    switch (side) {
    case Side::probe: return "probe";
    case Side::mac: return "mac";
    case Side::origin: return "origin";
    }
    return "probe";
}

std::string_view label(Side side) {
    switch (side) {
    case Side::probe: return "PC do Probe";
    case Side::mac: return "este computador";
    case Side::origin: return "Probe de origem";
    }
    return "PC do Probe";
}

std::optional<double> TCPStats::retransmitPercent() const {
    if (retransmitPackets && sentPackets && *sentPackets != 0)
        return static_cast<double>(*retransmitPackets) / static_cast<double>(*sentPackets) * 100.0;
    if (retransmitBytes && sentBytes && *sentBytes != 0)
        return static_cast<double>(*retransmitBytes) / static_cast<double>(*sentBytes) * 100.0;
    return std::nullopt;
}

std::optional<double> UDPQuality::lossPercent() const {
    if (sent <= 0) return std::nullopt;
    return static_cast<double>(std::max<std::int64_t>(lost, 0)) / static_cast<double>(sent) * 100.0;
}

std::optional<double> UDPQuality::outOfOrderPercent() const {
    if (received <= 0) return std::nullopt;
    return static_cast<double>(outOfOrder) / static_cast<double>(received) * 100.0;
}

std::optional<Quality> UDPQuality::quality() const {
    auto loss = lossPercent();
    if (!loss) return std::nullopt;
    Quality grade = Quality::packetLoss(*loss);
    // The jitter caps the grade with the jitter scale's own bounds (2/5/15/30 ms).
    if (jitterMs) grade = std::min(grade.value, Quality::jitter(*jitterMs).value);
    return grade;
}

void to_json(json& j, const Side& side) { j = std::string(rawValue(side)); }

void from_json(const json& j, Side& side) {
    if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        for (Side s : {Side::probe, Side::mac, Side::origin})
            if (rawValue(s) == text) {
                side = s;
                return;
            }
    }
    throw DecodingError("Lado inválido: " + j.dump());
}

void to_json(json& j, const TCPStats& s) {
    json out = json::object();
    out["source"] = s.source;
    JsonFields::putOptional(out, "retransmitPackets", s.retransmitPackets);
    JsonFields::putOptional(out, "retransmitBytes", s.retransmitBytes);
    JsonFields::putOptional(out, "sentPackets", s.sentPackets);
    JsonFields::putOptional(out, "sentBytes", s.sentBytes);
    JsonFields::putOptional(out, "rttMinMs", s.rttMinMs);
    JsonFields::putOptional(out, "rttAvgMs", s.rttAvgMs);
    j = std::move(out);
}

void from_json(const json& j, TCPStats& s) {
    JsonFields::object(j, "tcp");
    s.source = JsonFields::required<Side>(j, "source");
    s.retransmitPackets = JsonFields::optional<std::uint64_t>(j, "retransmitPackets");
    s.retransmitBytes = JsonFields::optional<std::uint64_t>(j, "retransmitBytes");
    s.sentPackets = JsonFields::optional<std::uint64_t>(j, "sentPackets");
    s.sentBytes = JsonFields::optional<std::uint64_t>(j, "sentBytes");
    s.rttMinMs = JsonFields::optional<double>(j, "rttMinMs");
    s.rttAvgMs = JsonFields::optional<double>(j, "rttAvgMs");
}

void to_json(json& j, const CPUUsage& u) {
    json out = json::object();
    JsonFields::putOptional(out, "avg", u.avg);
    JsonFields::putOptional(out, "max", u.max);
    j = std::move(out);
}

void from_json(const json& j, CPUUsage& u) {
    JsonFields::object(j, "probeCPU");
    u.avg = JsonFields::optional<double>(j, "avg");
    u.max = JsonFields::optional<double>(j, "max");
}

void to_json(json& j, const UDPQuality& q) {
    json out = json::object();
    out["direction"] = q.direction;
    out["measuredBy"] = q.measuredBy;
    JsonFields::put(out, "requestedMbps", q.requestedMbps);
    out["packetSize"] = q.packetSize;
    JsonFields::put(out, "duration", q.duration);
    out["sent"] = q.sent;
    out["received"] = q.received;
    out["lost"] = q.lost;
    out["duplicates"] = q.duplicates;
    out["outOfOrder"] = q.outOfOrder;
    JsonFields::putOptional(out, "jitterMs", q.jitterMs);
    JsonFields::putOptional(out, "seconds", q.seconds);
    JsonFields::putOptional(out, "mbps", q.mbps);
    j = std::move(out);
}

void from_json(const json& j, UDPQuality& q) {
    JsonFields::object(j, "udp");
    q.direction = JsonFields::required<SpeedDirection>(j, "direction");
    q.measuredBy = JsonFields::required<Side>(j, "measuredBy");
    q.requestedMbps = JsonFields::required<double>(j, "requestedMbps");
    q.packetSize = JsonFields::required<std::int64_t>(j, "packetSize");
    q.duration = JsonFields::required<double>(j, "duration");
    q.sent = JsonFields::required<std::int64_t>(j, "sent");
    q.received = JsonFields::required<std::int64_t>(j, "received");
    q.lost = JsonFields::required<std::int64_t>(j, "lost");
    q.duplicates = JsonFields::required<std::int64_t>(j, "duplicates");
    q.outOfOrder = JsonFields::required<std::int64_t>(j, "outOfOrder");
    q.jitterMs = JsonFields::optional<double>(j, "jitterMs");
    q.seconds = JsonFields::optional<double>(j, "seconds");
    q.mbps = JsonFields::optional<double>(j, "mbps");
}

}  // namespace kestrava::speedresult
