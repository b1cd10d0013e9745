#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "LoadEngine/Types/LoadSnapshot.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"
#include "SpeedTest/Probe/Protocol/PeerReplies.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadCounters.hpp"
#include "SpeedTest/Probe/Protocol/ProbeLoadResult.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// One message a probe sent on a control connection.
struct KVTPIncoming {
    using ProbeInfo = speedresult::ProbeInfo;

    struct Welcome {
        KVTPSession session;
        ProbeInfo probe;
        friend bool operator==(const Welcome&, const Welcome&) = default;
    };
    struct Busy {
        std::optional<std::string> message;
        friend bool operator==(const Busy&, const Busy&) = default;
    };
    struct Error {
        std::optional<std::string> code;
        std::optional<std::string> message;
        friend bool operator==(const Error&, const Error&) = default;
    };
    struct Ready {
        std::optional<std::uint16_t> udpPort;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct LoadReady {
        std::int64_t maxConnections = 0;
        friend bool operator==(const LoadReady&, const LoadReady&) = default;
    };
    struct Started {
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Progress {
        std::optional<double> t;
        std::optional<std::uint64_t> rxBytes;
        std::optional<std::uint64_t> txBytes;
        std::optional<double> cpu;
        friend bool operator==(const Progress&, const Progress&) = default;
    };
    struct TCPResult {
        struct Retransmits {
            std::optional<std::uint64_t> packets;
            std::optional<std::uint64_t> bytes;
            friend bool operator==(const Retransmits&, const Retransmits&) = default;
        };
        struct RTT {
            std::optional<double> minMs;
            std::optional<double> avgMs;
            friend bool operator==(const RTT&, const RTT&) = default;
        };
        struct CPU {
            std::optional<double> avg;
            std::optional<double> max;
            friend bool operator==(const CPU&, const CPU&) = default;
        };
        struct Stream {
            std::optional<std::int64_t> stream;
            std::optional<std::int64_t> direction;  // 0 download, 1 upload
            std::optional<std::uint64_t> rxBytes;
            std::optional<std::uint64_t> txBytes;
            std::optional<std::uint64_t> retransmitPackets;
            std::optional<double> rttMs;
            friend bool operator==(const Stream&, const Stream&) = default;
        };
        std::optional<double> seconds;
        std::optional<std::uint64_t> rxBytes;
        std::optional<std::uint64_t> txBytes;
        std::optional<Retransmits> retransmits;
        std::optional<RTT> rtt;
        std::optional<CPU> cpu;
        std::optional<std::vector<Stream>> streams;
        friend bool operator==(const TCPResult&, const TCPResult&) = default;
    };
    struct UDPResult {
        std::optional<std::string> direction;
        std::optional<std::int64_t> sent, received, lost, duplicates, outOfOrder;
        std::optional<double> jitterMs, seconds, mbps;
        friend bool operator==(const UDPResult&, const UDPResult&) = default;
    };
    struct UdpDone {
        std::int64_t sent = 0;
        friend bool operator==(const UdpDone&, const UdpDone&) = default;
    };
    struct Info {
        ProbeInfo probe;
        std::optional<bool> busy;
        friend bool operator==(const Info&, const Info&) = default;
    };
    struct UpdateReady {
        std::int64_t chunkBytes = 0;
        friend bool operator==(const UpdateReady&, const UpdateReady&) = default;
    };
    struct UpdateDone {
        std::string version;
        friend bool operator==(const UpdateDone&, const UpdateDone&) = default;
    };
    struct PeerMessage {
        std::shared_ptr<const KVTPIncoming> message;
        friend bool operator==(const PeerMessage& a, const PeerMessage& b) {
            return a.message == b.message || (a.message && b.message && *a.message == *b.message);
        }
    };
    struct PeerEchoReply {
        std::uint32_t seq = 0;
        std::uint64_t rttNs = 0;
        friend bool operator==(const PeerEchoReply&, const PeerEchoReply&) = default;
    };
    struct PeerUdpProgress {
        std::uint64_t bytes = 0;
        std::int64_t packets = 0;
        friend bool operator==(const PeerUdpProgress&, const PeerUdpProgress&) = default;
    };
    struct PeerUdpSent {
        std::int64_t sent = 0;
        bool refused = false;
        friend bool operator==(const PeerUdpSent&, const PeerUdpSent&) = default;
    };
    struct PeerLoadStarted {
        std::int64_t engine = 0;
        PeerLoadCapacity capacity;
        friend bool operator==(const PeerLoadStarted&, const PeerLoadStarted&) = default;
    };
    struct PeerLoadSnapshot {
        std::int64_t engine = 0;
        load::LoadSnapshot snapshot;
        std::optional<double> cpu;
        friend bool operator==(const PeerLoadSnapshot&, const PeerLoadSnapshot&) = default;
    };
    struct PeerLoadStopped {
        std::int64_t engine = 0;
        load::LoadSnapshot snapshot;
        friend bool operator==(const PeerLoadStopped&, const PeerLoadStopped&) = default;
    };
    struct PeerClosed {
        friend bool operator==(const PeerClosed&, const PeerClosed&) = default;
    };
    struct PeerTcpOpen {
        friend bool operator==(const PeerTcpOpen&, const PeerTcpOpen&) = default;
    };
    struct PeerUdpRegistered {
        friend bool operator==(const PeerUdpRegistered&, const PeerUdpRegistered&) = default;
    };
    struct Unknown {
        std::string type;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    using Value =
        std::variant<Welcome, Busy, Error, Ready, LoadReady, Started, Progress, TCPResult, UDPResult, UdpDone, Info,
                     ProbeLoadCounters, ProbeLoadResult, UpdateReady, UpdateDone, PeerReady, PeerMessage, PeerCounters,
                     PeerEchoReply, PeerUdpProgress, PeerUdpSent, PeerUDPLive, PeerUDPSummary, PeerLoadStarted,
                     PeerLoadSnapshot, PeerLoadStopped, PeerClosed, PeerTcpOpen, PeerUdpRegistered, Unknown>;
    Value value;

    KVTPIncoming() : value(Unknown{}) {}
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, KVTPIncoming>>>
    KVTPIncoming(T&& v) : value(std::forward<T>(v)) {}

    template <typename T>
    const T* get() const noexcept {
        return std::get_if<T>(&value);
    }
    template <typename T>
    bool is() const noexcept {
        return std::holds_alternative<T>(value);
    }

    // How deep "peerMessage" may nest inside "peerMessage"; an origin relays
    // one level, so a few are plenty and a long chain cannot exhaust the stack.
    static constexpr int maxPeerNesting = 8;

    // One frame body (without its length). Throws ProbeFailure::protocolViolation
    // for anything malformed; never anything else.
    static KVTPIncoming decode(std::span<const std::uint8_t> bytes);
    static KVTPIncoming decode(std::string_view text);
    // An already parsed message object; depth counts the enclosing "peerMessage"s.
    static KVTPIncoming decode(const nlohmann::json& object, int depth);
    // Every type beginning with "peer".
    static KVTPIncoming decodePeer(const std::string& type, const nlohmann::json& object, int depth);

    friend bool operator==(const KVTPIncoming&, const KVTPIncoming&) = default;
};

}  // namespace kestrava
