#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>

#include "Base/StopFlag.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Engine/Sockets/ReplyRoute.hpp"
#include "ProbeServer/Engine/Sockets/UDPEndpoint.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Protocol/UDPParams.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/StreamCounter.hpp"

namespace kestrava {

class ProbeLogger;

// The body of the "Kestrava.probe.udp.send" thread: paces the test packets of
// one UDP download to the registered client at the requested rate, then
// reports how many went out. It shares with the session only the stop flag,
// the counter and the event queue; it sends on the server's UDP socket while
// the UDP service receives on it.
class UDPDownloadSender {
public:
    static constexpr int maxResends = 100;
    static constexpr Duration resendPause = std::chrono::microseconds(20);
    // Failures without a single packet sent after which sending ends.
    static constexpr std::int64_t failureLimit = 50;

    struct Job {
        const UDPEndpoint* endpoint = nullptr;
        sockaddr_in to{};
        ReplyRoute route = ReplyRoute::automatic;
        SessionToken token;
        UDPParams params;
        std::shared_ptr<StopFlag> stop;        // the run's: the session stops the test
        std::shared_ptr<StopFlag> serverStop;  // the server's; may be null
        // Packets sent so far (the counter's `bytes` holds the packet count).
        StreamCounterRef sent;
        std::atomic<std::uint64_t>* refusedReplies = nullptr;  // the core's count of refused sends
        ProbeLogger* logger = nullptr;
        SessionQueueRef queue;  // receives UDPSendDone
        std::uint64_t run = 0;  // carried in UDPSendDone: a late sender is told from the current one
    };

    struct Outcome {
        std::int64_t sent = 0;
        std::int64_t failures = 0;
        std::int32_t lastError = 0;
    };

    // The paced loop alone.
    static Outcome send(const Job& job);
    // The thread body: the loop, the accounting of refused sends with its
    // warning, and UDPSendDone to the session.
    static void run(const Job& job);

    // Transient errors after which the same packet is sent again.
    static bool isTransient(std::int32_t error) noexcept;
};

}  // namespace kestrava
