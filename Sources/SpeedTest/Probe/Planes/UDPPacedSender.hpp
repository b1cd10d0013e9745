#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

#include "Base/StopFlag.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Planes/UDPLiveCounters.hpp"
#include "SpeedTest/Probe/Planes/UDPPacingPlan.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"

namespace kestrava {

// The paced sending loop of the UDP test packets.
struct UDPPacedSender {
    UDPPacedSender() = delete;

    struct Outcome {
        std::int64_t sent = 0;     // packets handed to the network
        double seconds = 0;        // from the scheduled start to the end of the loop
        std::int64_t resyncs = 0;  // times the schedule was moved
        bool refused = false;      // the destination refused a packet
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // Sends one datagram: 0 or the errno of the failure.
    using Send = std::function<int(const std::uint8_t* bytes, std::size_t size)>;

    static constexpr Duration late = std::chrono::milliseconds(5);  // beyond this the schedule moves
    static constexpr Duration grace = std::chrono::milliseconds(500);
    static constexpr int attemptsPerPacket = 201;

    // Packets on their slots: each at start + shift + k × interval, a late
    // one moving the schedule instead of bursting to catch up.
    static Outcome run(const UDPPacingPlan& plan, const KVTPSession& session, const Send& send, const StopFlag& stop,
                       UDPLiveCounters& live);
};

}  // namespace kestrava
