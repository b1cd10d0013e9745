#include "ProbeServer/Protocol/ServerMessage.hpp"

#include <utility>

#include "ProbeServer/Protocol/KVTPServer.hpp"

namespace kestrava {
namespace {

JSON::Member typed(std::string_view type) { return {"type", JSON::string(std::string(type))}; }

}  // namespace

JSON ServerMessage::welcome(const SessionToken& session, JSON agent) {
    return JSON::object({typed("welcome"),
                         {"protocol", JSON::integer(KVTPServer::protocolVersion)},
                         {"session", JSON::string(session.description())},
                         {"agent", std::move(agent)}});
}

JSON ServerMessage::info(JSON agent, bool busy) {
    return JSON::object({typed("info"), {"agent", std::move(agent)}, {"busy", JSON::boolean(busy)}});
}

JSON ServerMessage::ready(std::optional<std::uint16_t> udpPort) {
    JSON::Object members{typed("ready")};
    if (udpPort) members.emplace_back("udpPort", JSON::uinteger(*udpPort));
    return JSON::object(std::move(members));
}

JSON ServerMessage::readyLoad(std::int64_t maxConnections) {
    return JSON::object({typed("ready"), {"maxConnections", JSON::integer(maxConnections)}});
}

JSON ServerMessage::busy(std::string message) {
    return JSON::object({typed("busy"), {"message", JSON::string(std::move(message))}});
}

JSON ServerMessage::error(std::string code, std::string message) {
    return JSON::object(
        {typed("error"), {"code", JSON::string(std::move(code))}, {"message", JSON::string(std::move(message))}});
}

JSON ServerMessage::tcpResult(const TCPResultReport& report) {
    JSON::Object members{typed("result"),
                         {"seconds", JSON::number(report.seconds, 3)},
                         {"rxBytes", JSON::uinteger(report.rxBytes)},
                         {"txBytes", JSON::uinteger(report.txBytes)}};
    if (report.retransmitPackets || report.retransmitBytes) {
        JSON::Object retransmits;
        if (report.retransmitPackets) retransmits.emplace_back("packets", JSON::uinteger(*report.retransmitPackets));
        if (report.retransmitBytes) retransmits.emplace_back("bytes", JSON::uinteger(*report.retransmitBytes));
        members.emplace_back("retransmits", JSON::object(std::move(retransmits)));
    }
    if (report.rttMinMs || report.rttAvgMs) {
        JSON::Object rtt;
        if (report.rttMinMs) rtt.emplace_back("minMs", JSON::number(*report.rttMinMs, 3));
        if (report.rttAvgMs) rtt.emplace_back("avgMs", JSON::number(*report.rttAvgMs, 3));
        members.emplace_back("rtt", JSON::object(std::move(rtt)));
    }
    if (report.cpuAvg && report.cpuMax) {
        members.emplace_back(
            "cpu", JSON::object({{"avg", JSON::number(*report.cpuAvg, 1)}, {"max", JSON::number(*report.cpuMax, 1)}}));
    }
    JSON::Array streams;
    streams.reserve(report.streams.size());
    for (const TCPResultReport::Stream& s : report.streams) {
        JSON::Object stream{{"stream", JSON::integer(s.stream)},
                            {"direction", JSON::integer(static_cast<std::int64_t>(s.direction))},
                            {"rxBytes", JSON::uinteger(s.rxBytes)},
                            {"txBytes", JSON::uinteger(s.txBytes)}};
        if (s.retransmitPackets) stream.emplace_back("retransmitPackets", JSON::uinteger(*s.retransmitPackets));
        if (s.retransmitBytes) stream.emplace_back("retransmitBytes", JSON::uinteger(*s.retransmitBytes));
        if (s.rttMs) stream.emplace_back("rttMs", JSON::number(*s.rttMs, 3));
        streams.push_back(JSON::object(std::move(stream)));
    }
    members.emplace_back("streams", JSON::array(std::move(streams)));
    if (report.stopped) members.emplace_back("stopped", JSON::boolean(true));
    return JSON::object(std::move(members));
}

JSON ServerMessage::udpResult(UDPTestDirection direction, const UDPSummary& summary, bool stopped) {
    JSON::Object members{typed("udpResult"),
                         {"direction", JSON::string(std::string(rawValue(direction)))},
                         {"sent", JSON::integer(summary.sent)},
                         {"received", JSON::integer(summary.received)},
                         {"lost", JSON::integer(summary.lost)},
                         {"duplicates", JSON::integer(summary.duplicates)},
                         {"outOfOrder", JSON::integer(summary.outOfOrder)}};
    if (summary.jitterMs) members.emplace_back("jitterMs", JSON::number(*summary.jitterMs, 4));
    if (summary.seconds) members.emplace_back("seconds", JSON::number(*summary.seconds, 3));
    if (summary.mbps) members.emplace_back("mbps", JSON::number(*summary.mbps, 3));
    if (stopped) members.emplace_back("stopped", JSON::boolean(true));
    return JSON::object(std::move(members));
}

JSON ServerMessage::udpDone(std::int64_t sent, bool stopped) {
    JSON::Object members{typed("udpDone"), {"sent", JSON::integer(sent)}};
    if (stopped) members.emplace_back("stopped", JSON::boolean(true));
    return JSON::object(std::move(members));
}

void ServerMessage::appendLoadTotals(JSON::Object& members, const LoadCounters& c) {
    members.emplace_back("accepted", JSON::uinteger(c.accepted));
    members.emplace_back("rejected", JSON::uinteger(c.rejected));
    members.emplace_back("closedByClient", JSON::uinteger(c.closedByClient));
    members.emplace_back("dropped", JSON::uinteger(c.dropped));
    members.emplace_back("requests", JSON::uinteger(c.requests));
    members.emplace_back("rxBytes", JSON::uinteger(c.rxBytes));
    members.emplace_back("txBytes", JSON::uinteger(c.txBytes));
}

JSON ServerMessage::loadStats(double t, const LoadCounters& counters, std::optional<double> cpu,
                              std::optional<double> memoryMB) {
    JSON::Object members{typed("loadStats"),
                         {"t", JSON::number(t, 3)},
                         {"active", JSON::integer(counters.active)},
                         {"peakActive", JSON::integer(counters.peak)}};
    appendLoadTotals(members, counters);
    if (cpu) members.emplace_back("cpu", JSON::number(*cpu, 1));
    if (memoryMB) members.emplace_back("memoryMB", JSON::number(*memoryMB, 1));
    return JSON::object(std::move(members));
}

JSON ServerMessage::started() { return JSON::object({typed("started")}); }

JSON ServerMessage::progress(double t, std::uint64_t rxBytes, std::uint64_t txBytes, std::optional<double> cpu) {
    JSON::Object members{typed("progress"),
                         {"t", JSON::number(t, 3)},
                         {"rxBytes", JSON::uinteger(rxBytes)},
                         {"txBytes", JSON::uinteger(txBytes)}};
    if (cpu) members.emplace_back("cpu", JSON::number(*cpu, 1));
    return JSON::object(std::move(members));
}

JSON ServerMessage::loadResult(std::string_view reason, double seconds, const LoadCounters& counters,
                               std::optional<CPUSummary> cpu) {
    JSON::Object members{typed("loadResult"),
                         {"reason", JSON::string(std::string(reason))},
                         {"seconds", JSON::number(seconds, 3)},
                         {"peakActive", JSON::integer(counters.peak)}};
    appendLoadTotals(members, counters);
    if (cpu) {
        members.emplace_back("cpu",
                             JSON::object({{"avg", JSON::number(cpu->avg, 1)}, {"max", JSON::number(cpu->max, 1)}}));
    }
    return JSON::object(std::move(members));
}

Bytes ServerMessage::frame(const JSON& message) {
    Bytes out;
    out.reserve(256);
    out.resize(4);
    message.write(out);
    BigEndian::store(out.data(), static_cast<std::uint32_t>(out.size() - 4));
    return out;
}

}  // namespace kestrava
