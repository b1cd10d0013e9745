#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/TCPParams.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"

namespace kestrava {

// One checked control request of a client. Match on `value` with
// std::get_if / std::visit, or on kind().
struct ProbeRequest {
    struct Hello {
        std::optional<std::int64_t> protocol;
        std::optional<std::string> client;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct UdpDone {
        std::uint64_t sent = 0;
        friend bool operator==(const UdpDone&, const UdpDone&) = default;
    };
    struct Load {
        double maxSeconds = 0;
        friend bool operator==(const Load&, const Load&) = default;
    };
    // A probe-to-probe message ("peer…"), its frame body untouched.
    struct Peer {
        Bytes bytes;
        friend bool operator==(const Peer&, const Peer&) = default;
    };
    struct Info {
        friend bool operator==(const Info&, const Info&) = default;
    };
    struct Stop {
        friend bool operator==(const Stop&, const Stop&) = default;
    };
    struct Keepalive {
        friend bool operator==(const Keepalive&, const Keepalive&) = default;
    };

    // Cases in their fixed order.
    enum class Kind { hello, tcp, udp, udpDone, load, peer, info, stop, keepalive };
    using Value = std::variant<Hello, TCPParams, UDPParams, UdpDone, Load, Peer, Info, Stop, Keepalive>;

    Value value;

    Kind kind() const noexcept { return static_cast<Kind>(value.index()); }

    friend bool operator==(const ProbeRequest&, const ProbeRequest&) = default;
};

}  // namespace kestrava
