#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/JSON.hpp"
#include "ProbeServer/Protocol/LoadCounters.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/TCPResultReport.hpp"
#include "ProbeServer/Protocol/UDPSummary.hpp"
#include "ProbeServer/Protocol/UDPTestDirection.hpp"

namespace kestrava {

// Every message the probe sends on a control connection: an object whose
// first key is "type", with the keys, their order and the decimals of every
// figure fixed here. Absent optional keys are left out, never written as null.
struct ServerMessage {
    ServerMessage() = delete;

    // {"type":"welcome","protocol":1,"session":<32 hex digits>,"agent":<agent>}
    static JSON welcome(const SessionToken& session, JSON agent);
    // {"type":"info","agent":<agent>,"busy":<bool>}
    static JSON info(JSON agent, bool busy);
    // {"type":"ready"} for the TCP test, with "udpPort" for the UDP tests.
    static JSON ready(std::optional<std::uint16_t> udpPort = std::nullopt);
    // {"type":"ready","maxConnections":n} for the load test. Named apart from
    // ready(udpPort) so that a port can never pick this one by conversion.
    static JSON readyLoad(std::int64_t maxConnections);
    static JSON busy(std::string message);
    static JSON error(std::string code, std::string message);
    // "result" of a TCP test.
    static JSON tcpResult(const TCPResultReport& report);
    // "udpResult": jitter with 4 decimals, seconds and mbps with 3; "stopped" only when true.
    static JSON udpResult(UDPTestDirection direction, const UDPSummary& summary, bool stopped);
    static JSON udpDone(std::int64_t sent, bool stopped);
    // "loadStats": t with 3 decimals, cpu and memoryMB with 1.
    static JSON loadStats(double t, const LoadCounters& counters, std::optional<double> cpu,
                          std::optional<double> memoryMB);
    // {"type":"started"}: all data connections of a TCP test are there.
    static JSON started();
    // "progress" of a TCP test: t with 3 decimals, cpu with 1.
    static JSON progress(double t, std::uint64_t rxBytes, std::uint64_t txBytes, std::optional<double> cpu);

    struct CPUSummary {
        double avg = 0;
        double max = 0;
    };
    // "loadResult": reason "client", "lost", "time" or "probe"; seconds with 3
    // decimals; "peakActive" from the counters; cpu {avg,max} with 1 decimal.
    static JSON loadResult(std::string_view reason, double seconds, const LoadCounters& counters,
                           std::optional<CPUSummary> cpu);

    // One control frame: the compact JSON preceded by its length, 4 bytes big-endian.
    static Bytes frame(const JSON& message);

private:
    static void appendLoadTotals(JSON::Object& members, const LoadCounters& counters);
};

}  // namespace kestrava
