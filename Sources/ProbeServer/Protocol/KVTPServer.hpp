#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "Base/ProbePort.hpp"
#include "ProbeServer/Protocol/ClosedRange.hpp"

namespace kestrava {

// The constants of "KVTP/1" as the probe speaks it. One port carries TCP
// (control, data and load connections) and UDP; the client side mirrors these
// bytes exactly.
struct KVTPServer {
    KVTPServer() = delete;

    static constexpr int protocolVersion = 1;
    static constexpr std::uint16_t defaultPort = probePort;
    static constexpr std::chrono::seconds idleTimeout{60};

    // "KVTP/1\r\n": the first bytes of every TCP connection.
    static constexpr std::array<std::uint8_t, 8> preamble{0x4B, 0x56, 0x54, 0x50, 0x2F, 0x31, 0x0D, 0x0A};
    // The preamble plus the connection type byte.
    static constexpr std::size_t openingLength = preamble.size() + 1;

    // The ninth byte of every TCP connection.
    enum class ConnectionType : std::uint8_t {
        control = 'C',  // control frames follow
        data = 'D',     // a 19-byte DataHello, then test data
        load = 'L',     // a 20-byte LoadHello, then the load stream
    };
    static constexpr bool isConnectionType(std::uint8_t byte) noexcept {
        return byte == 'C' || byte == 'D' || byte == 'L';
    }

    // Requests outside these inclusive ranges are refused with code "limits".
    struct Limits {
        Limits() = delete;
        static constexpr ClosedRange<std::int64_t> streams{1, 32};
        static constexpr ClosedRange<double> tcpDuration{1.0, 60.0};
        static constexpr ClosedRange<double> udpRateMbps{0.1, 1000.0};
        static constexpr ClosedRange<std::int64_t> udpPacketSize{64, 1472};
        static constexpr ClosedRange<double> udpDuration{1.0, 30.0};
    };

    // Four-byte ASCII tags that open UDP datagrams.
    struct Magic {
        Magic() = delete;
        static constexpr std::array<std::uint8_t, 4> announce{'K', 'V', 'Q', 'A'};       // discovery answer
        static constexpr std::array<std::uint8_t, 4> testBytes{'K', 'V', 'Q', 'U'};      // UDP test packet
        static constexpr std::array<std::uint8_t, 4> registerBytes{'K', 'V', 'Q', 'R'};  // UDP registration
    };

    // The load test ("Bombardeio").
    struct Load {
        Load() = delete;
        // Upper bound of the probe's load capacity.
        static constexpr int connectionCeiling = 20'000;
        // Upper bound of the listen backlog the probe asks for.
        static constexpr int requestedBacklog = 1'024;
        // Accepted "maxSeconds" of a load request.
        static constexpr ClosedRange<double> maxSeconds{10.0, 86'400.0};
        // Default of the configuration's load keep-alive time-out.
        static constexpr std::chrono::seconds keepaliveTimeout{6};
    };
};

}  // namespace kestrava
