#pragma once
#include <cstdint>
#include <optional>

#include "SpeedTest/Probe/Planes/UDPLiveCounters.hpp"

namespace kestrava {

// The sending side of a UDP upload, local or through an origin probe.
class UDPSenderPlane {
public:
    struct Outcome {
        std::int64_t sent = 0;
        bool refused = false;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    virtual ~UDPSenderPlane() = default;
    virtual const UDPLiveCounters& live() const = 0;
    // The sending has not ended yet.
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    // Ends sending and releases what the plane holds; blocks briefly.
    virtual void stop() = 0;
    // The final count; nothing while sending.
    virtual std::optional<Outcome> outcome() const = 0;
};

}  // namespace kestrava
