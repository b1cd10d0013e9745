#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Engine/Sockets/LocalAddressCache.hpp"
#include "ProbeServer/Engine/Sockets/ReceivedDatagram.hpp"
#include "ProbeServer/Engine/Sockets/ReplyRoute.hpp"
#include "ProbeServer/Engine/UDP/PerIPRateLimiter.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/JSON.hpp"

namespace kestrava {

class ProbeLogger;
class ServerCore;

// The one reader of the probe's UDP port ("Kestrava.probe.udp"): answers
// discovery requests (KVQD) with an announcement (KVQA), echoes latency probes
// (KVQE), takes the registration (KVQR) that names where a download test goes,
// and counts the test packets (KVQU) of a running upload. Nothing a datagram
// holds can end it: bad ones are dropped, floods are rate limited per source,
// send errors only count.
class UDPService {
public:
    static constexpr std::size_t dataBufferSize = 16'384;
    static constexpr std::size_t controlBufferSize = 128;
    static constexpr std::size_t echoMinimum = 16;
    static constexpr std::size_t echoMaximum = 1'472;
    static constexpr std::size_t registrationSize = 20;
    // A registration older than this no longer starts a download.
    static constexpr Duration registrationMaxAge = std::chrono::seconds(5);

    enum class Kind { none, discovery, echo, registration, testPacket };

    // The datagram's kind by tag and length; none for anything to drop unanswered.
    static Kind kind(ByteView datagram) noexcept;

    // A reply leaves from the address the client wrote to when that is one of
    // ours; otherwise (a broadcast, no packet information) through the
    // interface it came in on, with a source the system picks there.
    static ReplyRoute replyRoute(const ReceivedDatagram& datagram, bool destinationIsLocal) noexcept;

    // The announcement object, members in their fixed order.
    static JSON announcement(const ProbeHostInfo& info, const std::string& ip, std::uint16_t port, bool busy);

    // Errors by which the system refuses to send (a firewall, a missing permission, no route).
    static bool isRefusal(std::int32_t error) noexcept;
    // Whether the refusal that finds `countBefore` earlier ones is logged:
    // the 1st, then the 65th, 129th, 257th…
    static bool logsRefusal(std::uint64_t countBefore) noexcept;
    // Counts a refused reply in the core's refusedReplies and logs it by the rule above.
    static void noteRefusal(ServerCore& core, std::int32_t error);
    static void noteRefusal(std::atomic<std::uint64_t>& refused, ProbeLogger* logger, std::int32_t error);
    // The system's text of an error number.
    static std::string errorText(std::int32_t error);

    // The thread body: until the server's stop flag is set.
    static void run(ServerCore& core);

    // limiterSources: the sources with a bucket of their own in each rate limiter.
    explicit UDPService(std::size_t limiterSources = PerIPRateLimiter::defaultMaxSources);

    // One received datagram, whose bytes are in data().
    void handle(ServerCore& core, const ReceivedDatagram& datagram);
    std::vector<std::uint8_t>& data() noexcept { return data_; }
    std::vector<std::uint8_t>& control() noexcept { return control_; }

private:
    ReplyRoute routeFor(const ReceivedDatagram& datagram, bool& destinationIsLocal);
    void discovery(ServerCore& core, const ReceivedDatagram& datagram);
    void echo(ServerCore& core, const ReceivedDatagram& datagram);
    void registration(ServerCore& core, const ReceivedDatagram& datagram);
    void testPacket(ServerCore& core, const ReceivedDatagram& datagram);

    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> control_;
    PerIPRateLimiter discoveryLimiter_;
    PerIPRateLimiter echoLimiter_;
    LocalAddressCache addresses_;
};

}  // namespace kestrava
