#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/PeerLoadJSON.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

using json = nlohmann::json;
using J = ProbeJSON;
using In = KVTPIncoming;

namespace {

const char* const headerText = "mensagem de controle sem \"type\" ou com JSON inválido";

In::ProbeInfo agent(const json& j) {
    auto it = j.find("agent");
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_object()) throw DecodingError("agent não é um objeto");
    return it->get<In::ProbeInfo>();
}

In::TCPResult::Stream stream(const json& j) {
    J::object(j, "streams");
    return {J::optional<std::int64_t>(j, "stream"),
            J::optional<std::int64_t>(j, "direction"),
            J::optional<std::uint64_t>(j, "rxBytes"),
            J::optional<std::uint64_t>(j, "txBytes"),
            J::optional<std::uint64_t>(j, "retransmitPackets"),
            J::optional<double>(j, "rttMs")};
}

In::TCPResult tcpResult(const json& j) {
    In::TCPResult r;
    r.seconds = J::optional<double>(j, "seconds");
    r.rxBytes = J::optional<std::uint64_t>(j, "rxBytes");
    r.txBytes = J::optional<std::uint64_t>(j, "txBytes");
    if (auto it = j.find("retransmits"); it != j.end() && !it->is_null()) {
        J::object(*it, "retransmits");
        r.retransmits = In::TCPResult::Retransmits{J::optional<std::uint64_t>(*it, "packets"),
                                                   J::optional<std::uint64_t>(*it, "bytes")};
    }
    if (auto it = j.find("rtt"); it != j.end() && !it->is_null()) {
        J::object(*it, "rtt");
        r.rtt = In::TCPResult::RTT{J::optional<double>(*it, "minMs"), J::optional<double>(*it, "avgMs")};
    }
    if (auto it = j.find("cpu"); it != j.end() && !it->is_null()) {
        J::object(*it, "cpu");
        r.cpu = In::TCPResult::CPU{J::optional<double>(*it, "avg"), J::optional<double>(*it, "max")};
    }
    if (auto it = j.find("streams"); it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw DecodingError("streams não é uma lista");
        std::vector<In::TCPResult::Stream> list;
        list.reserve(it->size());
        for (const auto& s : *it) list.push_back(stream(s));
        r.streams = std::move(list);
    }
    return r;
}

In body(const std::string& type, const json& j, int depth) {
    if (type == "welcome") {
        (void)J::optional<std::int64_t>(j, "protocol");
        auto text = J::required<std::string>(j, "session");
        auto probe = agent(j);
        auto session = KVTPSession::fromHex(text);
        if (!session) throw ProbeFailure::protocolViolation("token de sessão inválido no welcome");
        return In::Welcome{*session, std::move(probe)};
    }
    if (type == "busy") {
        (void)J::optional<std::string>(j, "code");
        return In::Busy{J::optional<std::string>(j, "message")};
    }
    if (type == "error") return In::Error{J::optional<std::string>(j, "code"), J::optional<std::string>(j, "message")};
    if (type == "ready") {
        auto udpPort = J::optional<std::uint16_t>(j, "udpPort");
        if (auto max = J::optional<std::int64_t>(j, "maxConnections")) return In::LoadReady{*max};
        return In::Ready{udpPort};
    }
    if (type == "loadStats") return j.get<ProbeLoadCounters>();
    if (type == "loadResult") return j.get<ProbeLoadResult>();
    if (type == "started") return In::Started{};
    if (type == "progress")
        return In::Progress{J::optional<double>(j, "t"), J::optional<std::uint64_t>(j, "rxBytes"),
                            J::optional<std::uint64_t>(j, "txBytes"), J::optional<double>(j, "cpu")};
    if (type == "result") return tcpResult(j);
    if (type == "udpResult")
        return In::UDPResult{J::optional<std::string>(j, "direction"),
                             J::optional<std::int64_t>(j, "sent"),
                             J::optional<std::int64_t>(j, "received"),
                             J::optional<std::int64_t>(j, "lost"),
                             J::optional<std::int64_t>(j, "duplicates"),
                             J::optional<std::int64_t>(j, "outOfOrder"),
                             J::optional<double>(j, "jitterMs"),
                             J::optional<double>(j, "seconds"),
                             J::optional<double>(j, "mbps")};
    if (type == "udpDone") return In::UdpDone{J::required<std::int64_t>(j, "sent")};
    if (type == "updateReady") return In::UpdateReady{J::required<std::int64_t>(j, "chunkBytes")};
    if (type == "updateDone") return In::UpdateDone{J::required<std::string>(j, "version")};
    if (type == "info") {
        auto probe = agent(j);
        return In::Info{std::move(probe), J::optional<bool>(j, "busy")};
    }
    if (type.starts_with("peer")) return In::decodePeer(type, j, depth);
    return In::Unknown{type};
}

}  // namespace

In In::decodePeer(const std::string& type, const json& j, int depth) {
    if (type == "peerReady") return j.get<PeerReady>();
    if (type == "peerCounters") return j.get<PeerCounters>();
    if (type == "peerUdpLive") return j.get<PeerUDPLive>();
    if (type == "peerUdpSummary") return j.get<PeerUDPSummary>();
    if (type == "peerMessage") {
        auto it = j.find("message");
        if (it == j.end() || !it->is_object()) throw ProbeFailure::protocolViolation("peerMessage sem \"message\"");
        if (depth >= maxPeerNesting) throw ProbeFailure::protocolViolation("\"peerMessage\" aninhada em níveis demais");
        return PeerMessage{std::make_shared<const KVTPIncoming>(decode(*it, depth + 1))};
    }
    if (type == "peerEchoReply")
        return PeerEchoReply{J::required<std::uint32_t>(j, "seq"), J::required<std::uint64_t>(j, "rttNs")};
    if (type == "peerUdpProgress")
        return PeerUdpProgress{J::required<std::uint64_t>(j, "bytes"), J::required<std::int64_t>(j, "packets")};
    if (type == "peerUdpSent")
        return PeerUdpSent{J::required<std::int64_t>(j, "sent"), J::optional<bool>(j, "refused").value_or(false)};
    if (type == "peerLoadStarted")
        return PeerLoadStarted{J::required<std::int64_t>(j, "engine"), J::required<PeerLoadCapacity>(j, "capacity")};
    if (type == "peerLoadSnapshot" || type == "peerLoadStopped") {
        auto engine = J::required<std::int64_t>(j, "engine");
        auto cpu = J::optional<double>(j, "cpu");
        auto snapshot = J::required<PeerSnapshotBody>(j, "snapshot").snapshot();
        if (type == "peerLoadStopped") return PeerLoadStopped{engine, std::move(snapshot)};
        return PeerLoadSnapshot{engine, std::move(snapshot), cpu};
    }
    if (type == "peerClosed") return PeerClosed{};
    if (type == "peerTcpOpen") return PeerTcpOpen{};
    if (type == "peerUdpRegistered") return PeerUdpRegistered{};
    return Unknown{type};
}

In In::decode(const json& j, int depth) {
    if (!j.is_object()) throw ProbeFailure::protocolViolation(headerText);
    auto it = j.find("type");
    if (it == j.end() || !it->is_string()) throw ProbeFailure::protocolViolation(headerText);
    const std::string& type = it->get_ref<const std::string&>();
    try {
        return body(type, j, depth);
    } catch (const ProbeFailure&) {
        throw;
    } catch (const std::exception&) {
        throw ProbeFailure::protocolViolation("mensagem \"" + type + "\" com campos inválidos");
    }
}

In In::decode(std::span<const std::uint8_t> bytes) {
    json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) throw ProbeFailure::protocolViolation(headerText);
    return decode(j, 0);
}

In In::decode(std::string_view text) {
    return decode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kestrava
