#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "LoadEngine/Types/LoadPlan.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"

namespace kestrava {

// Everything the client says to a probe on a control connection.
struct KVTPOutgoing {
    enum class TCPTestDirection { download, upload, bidir };

    struct Hello {
        std::string client;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct TCP {
        TCPTestDirection direction = TCPTestDirection::download;
        std::int64_t streams = 1;
        double duration = 1;
        friend bool operator==(const TCP&, const TCP&) = default;
    };
    struct UDP {
        SpeedDirection direction = SpeedDirection::download;
        double rateMbps = 1;
        std::int64_t packetSize = 64;
        double duration = 1;
        friend bool operator==(const UDP&, const UDP&) = default;
    };
    struct UdpDone {
        std::int64_t sent = 0;
        friend bool operator==(const UdpDone&, const UdpDone&) = default;
    };
    struct Load {
        std::int64_t maxSeconds = 0;
        friend bool operator==(const Load&, const Load&) = default;
    };
    struct Update {
        std::string version, platform;
        std::int64_t size = 0;
        std::string sha256, signature;
        friend bool operator==(const Update&, const Update&) = default;
    };
    struct UpdateChunk {
        std::int64_t offset = 0;
        std::string data;  // Base64
        friend bool operator==(const UpdateChunk&, const UpdateChunk&) = default;
    };
    struct PeerOpen {
        std::string host;
        std::uint16_t port = 0;
        friend bool operator==(const PeerOpen&, const PeerOpen&) = default;
    };
    struct PeerSend {
        std::shared_ptr<const KVTPOutgoing> message;
        friend bool operator==(const PeerSend& a, const PeerSend& b) {
            return a.message == b.message || (a.message && b.message && *a.message == *b.message);
        }
    };
    struct PeerTcp {
        SpeedDirection direction = SpeedDirection::download;
        std::int64_t streams = 1;
        friend bool operator==(const PeerTcp&, const PeerTcp&) = default;
    };
    struct PeerEcho {
        std::uint32_t seq = 0;
        std::int64_t size = 16;
        friend bool operator==(const PeerEcho&, const PeerEcho&) = default;
    };
    struct PeerUdpSend {
        std::uint16_t port = 0;
        double rateMbps = 1;
        std::int64_t packetSize = 64;
        double duration = 1;
        friend bool operator==(const PeerUdpSend&, const PeerUdpSend&) = default;
    };
    struct PeerUdpRecv {
        std::int64_t packetSize = 64;
        std::int64_t expected = 0;
        friend bool operator==(const PeerUdpRecv&, const PeerUdpRecv&) = default;
    };
    struct PeerUdpRegister {
        std::uint16_t port = 0;
        friend bool operator==(const PeerUdpRegister&, const PeerUdpRegister&) = default;
    };
    struct PeerLoadStart {
        std::int64_t engine = 0;
        std::int64_t workerThreads = 1;
        double connectTimeout = 5, acceptTimeout = 5, stallTimeout = 10;
        friend bool operator==(const PeerLoadStart&, const PeerLoadStart&) = default;
    };
    struct PeerLoadPlan {
        std::int64_t engine = 0;
        load::LoadPlan plan;
        friend bool operator==(const PeerLoadPlan&, const PeerLoadPlan&) = default;
    };
    struct PeerLoadSnapshot {
        std::int64_t engine = 0;
        friend bool operator==(const PeerLoadSnapshot&, const PeerLoadSnapshot&) = default;
    };
    struct PeerLoadStop {
        std::int64_t engine = 0;
        friend bool operator==(const PeerLoadStop&, const PeerLoadStop&) = default;
    };
    struct Stop {
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct Info {
        friend bool operator==(const Info&, const Info&) = default;
    };
    struct Keepalive {
        friend bool operator==(const Keepalive&, const Keepalive&) = default;
    };
    struct PeerClose {
        friend bool operator==(const PeerClose&, const PeerClose&) = default;
    };
    struct PeerTcpStop {
        friend bool operator==(const PeerTcpStop&, const PeerTcpStop&) = default;
    };
    struct PeerUdpFinish {
        friend bool operator==(const PeerUdpFinish&, const PeerUdpFinish&) = default;
    };

    using Value =
        std::variant<Hello, TCP, UDP, UdpDone, Load, Update, UpdateChunk, PeerOpen, PeerSend, PeerTcp, PeerEcho,
                     PeerUdpSend, PeerUdpRecv, PeerUdpRegister, PeerLoadStart, PeerLoadPlan, PeerLoadSnapshot,
                     PeerLoadStop, Stop, Info, Keepalive, PeerClose, PeerTcpStop, PeerUdpFinish>;
    Value value;

    KVTPOutgoing() : value(Stop{}) {}
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, KVTPOutgoing>>>
    KVTPOutgoing(T&& v) : value(std::forward<T>(v)) {}

    // "peerSend" holding the message.
    static KVTPOutgoing wrapped(KVTPOutgoing inner) {
        return PeerSend{std::make_shared<const KVTPOutgoing>(std::move(inner))};
    }

    // The "type" word.
    std::string_view type() const noexcept;  // NOLINT(bugprone-exception-escape): never valueless
    // The origin's own requests, which travel unwrapped while relaying.
    bool isOriginRequest() const noexcept;

    // The message's object, every key always written. Throws std::invalid_argument
    // for a figure JSON cannot hold (NaN or infinity).
    nlohmann::json json() const;
    // Length (4 bytes big-endian) and the compact JSON with its keys in
    // ascending order at every level.
    std::vector<std::uint8_t> frame() const;

    friend bool operator==(const KVTPOutgoing&, const KVTPOutgoing&) = default;
};

std::string_view rawValue(KVTPOutgoing::TCPTestDirection direction);
// Exactly "download", "upload" or "bidir".
std::optional<KVTPOutgoing::TCPTestDirection> outgoingTCPDirection(std::string_view text);

}  // namespace kestrava
