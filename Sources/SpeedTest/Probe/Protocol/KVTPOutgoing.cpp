#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/PeerLoadJSON.hpp"
#include "SpeedTest/Probe/Protocol/ProbeJSON.hpp"

namespace kestrava {

using json = nlohmann::json;

std::string_view rawValue(KVTPOutgoing::TCPTestDirection d) {
    switch (d) {
    case KVTPOutgoing::TCPTestDirection::download: return "download";
    case KVTPOutgoing::TCPTestDirection::upload: return "upload";
    case KVTPOutgoing::TCPTestDirection::bidir: return "bidir";
    }
    return "download";
}

std::optional<KVTPOutgoing::TCPTestDirection> outgoingTCPDirection(std::string_view text) {
    using D = KVTPOutgoing::TCPTestDirection;
    for (D d : {D::download, D::upload, D::bidir})
        if (rawValue(d) == text) return d;
    return std::nullopt;
}

namespace {

struct TypeWord {
    std::string_view operator()(const KVTPOutgoing::Hello&) const { return "hello"; }
    std::string_view operator()(const KVTPOutgoing::TCP&) const { return "tcp"; }
    std::string_view operator()(const KVTPOutgoing::UDP&) const { return "udp"; }
    std::string_view operator()(const KVTPOutgoing::UdpDone&) const { return "udpDone"; }
    std::string_view operator()(const KVTPOutgoing::Load&) const { return "load"; }
    std::string_view operator()(const KVTPOutgoing::Update&) const { return "update"; }
    std::string_view operator()(const KVTPOutgoing::UpdateChunk&) const { return "updateChunk"; }
    std::string_view operator()(const KVTPOutgoing::PeerOpen&) const { return "peerOpen"; }
    std::string_view operator()(const KVTPOutgoing::PeerSend&) const { return "peerSend"; }
    std::string_view operator()(const KVTPOutgoing::PeerTcp&) const { return "peerTcp"; }
    std::string_view operator()(const KVTPOutgoing::PeerEcho&) const { return "peerEcho"; }
    std::string_view operator()(const KVTPOutgoing::PeerUdpSend&) const { return "peerUdpSend"; }
    std::string_view operator()(const KVTPOutgoing::PeerUdpRecv&) const { return "peerUdpRecv"; }
    std::string_view operator()(const KVTPOutgoing::PeerUdpRegister&) const { return "peerUdpRegister"; }
    std::string_view operator()(const KVTPOutgoing::PeerLoadStart&) const { return "peerLoadStart"; }
    std::string_view operator()(const KVTPOutgoing::PeerLoadPlan&) const { return "peerLoadPlan"; }
    std::string_view operator()(const KVTPOutgoing::PeerLoadSnapshot&) const { return "peerLoadSnapshot"; }
    std::string_view operator()(const KVTPOutgoing::PeerLoadStop&) const { return "peerLoadStop"; }
    std::string_view operator()(const KVTPOutgoing::Stop&) const { return "stop"; }
    std::string_view operator()(const KVTPOutgoing::Info&) const { return "info"; }
    std::string_view operator()(const KVTPOutgoing::Keepalive&) const { return "keepalive"; }
    std::string_view operator()(const KVTPOutgoing::PeerClose&) const { return "peerClose"; }
    std::string_view operator()(const KVTPOutgoing::PeerTcpStop&) const { return "peerTcpStop"; }
    std::string_view operator()(const KVTPOutgoing::PeerUdpFinish&) const { return "peerUdpFinish"; }
};

json number(double v) { return ProbeJSON::number(v); }

struct Members {
    json& j;
    void operator()(const KVTPOutgoing::Hello& m) const {
        j["protocol"] = KVTP::protocolVersion;
        j["client"] = m.client;
    }
    void operator()(const KVTPOutgoing::TCP& m) const {
        j["direction"] = std::string(rawValue(m.direction));
        j["streams"] = m.streams;
        j["duration"] = number(m.duration);
    }
    void operator()(const KVTPOutgoing::UDP& m) const {
        j["direction"] = std::string(rawValue(m.direction));
        j["rateMbps"] = number(m.rateMbps);
        j["packetSize"] = m.packetSize;
        j["duration"] = number(m.duration);
    }
    void operator()(const KVTPOutgoing::UdpDone& m) const { j["sent"] = m.sent; }
    void operator()(const KVTPOutgoing::Load& m) const { j["maxSeconds"] = m.maxSeconds; }
    void operator()(const KVTPOutgoing::Update& m) const {
        j["version"] = m.version;
        j["platform"] = m.platform;
        j["size"] = m.size;
        j["sha256"] = m.sha256;
        j["signature"] = m.signature;
    }
    void operator()(const KVTPOutgoing::UpdateChunk& m) const {
        j["offset"] = m.offset;
        j["data"] = m.data;
    }
    void operator()(const KVTPOutgoing::PeerOpen& m) const {
        j["host"] = m.host;
        j["port"] = m.port;
    }
    void operator()(const KVTPOutgoing::PeerSend& m) const {
        j["message"] = m.message ? m.message->json() : KVTPOutgoing(KVTPOutgoing::Keepalive{}).json();
    }
    void operator()(const KVTPOutgoing::PeerTcp& m) const {
        j["direction"] = std::string(rawValue(m.direction));
        j["streams"] = m.streams;
    }
    void operator()(const KVTPOutgoing::PeerEcho& m) const {
        j["seq"] = m.seq;
        j["size"] = m.size;
    }
    void operator()(const KVTPOutgoing::PeerUdpSend& m) const {
        j["port"] = m.port;
        j["rateMbps"] = number(m.rateMbps);
        j["packetSize"] = m.packetSize;
        j["duration"] = number(m.duration);
    }
    void operator()(const KVTPOutgoing::PeerUdpRecv& m) const {
        j["packetSize"] = m.packetSize;
        j["expected"] = m.expected;
    }
    void operator()(const KVTPOutgoing::PeerUdpRegister& m) const { j["port"] = m.port; }
    void operator()(const KVTPOutgoing::PeerLoadStart& m) const {
        j["engine"] = m.engine;
        j["workerThreads"] = m.workerThreads;
        j["connectTimeout"] = number(m.connectTimeout);
        j["acceptTimeout"] = number(m.acceptTimeout);
        j["stallTimeout"] = number(m.stallTimeout);
    }
    void operator()(const KVTPOutgoing::PeerLoadPlan& m) const {
        j["engine"] = m.engine;
        j["plan"] = PeerLoadJSON::plan(m.plan);
    }
    void operator()(const KVTPOutgoing::PeerLoadSnapshot& m) const { j["engine"] = m.engine; }
    void operator()(const KVTPOutgoing::PeerLoadStop& m) const { j["engine"] = m.engine; }
    template <typename T>
    void operator()(const T&) const {}
};

}  // namespace

// std::visit throws only for a valueless variant, which no message ever is.
std::string_view KVTPOutgoing::type() const noexcept { return std::visit(TypeWord{}, value); }

bool KVTPOutgoing::isOriginRequest() const noexcept {
    return std::holds_alternative<PeerOpen>(value) || std::holds_alternative<PeerSend>(value) ||
           std::holds_alternative<PeerTcp>(value) || std::holds_alternative<PeerEcho>(value) ||
           std::holds_alternative<PeerUdpSend>(value) || std::holds_alternative<PeerUdpRecv>(value) ||
           std::holds_alternative<PeerUdpRegister>(value) || std::holds_alternative<PeerLoadStart>(value) ||
           std::holds_alternative<PeerLoadPlan>(value) || std::holds_alternative<PeerLoadSnapshot>(value) ||
           std::holds_alternative<PeerLoadStop>(value) || std::holds_alternative<PeerClose>(value) ||
           std::holds_alternative<PeerTcpStop>(value) || std::holds_alternative<PeerUdpFinish>(value);
}

json KVTPOutgoing::json() const {
    nlohmann::json j = nlohmann::json::object();
    j["type"] = std::string(type());
    std::visit(Members{j}, value);
    return j;
}

std::vector<std::uint8_t> KVTPOutgoing::frame() const {
    // nlohmann keeps object keys in a std::map: dump() is compact and sorted.
    const std::string text = json().dump();
    const auto n = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint8_t> out;
    out.reserve(4 + text.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace kestrava
