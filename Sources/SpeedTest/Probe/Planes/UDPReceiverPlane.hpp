#pragma once
#include <cstdint>
#include <optional>
#include <stop_token>

#include "SpeedTest/Probe/Planes/UDPDownloadSummary.hpp"

namespace kestrava {

// The receiving side of a UDP download, local or through an origin probe.
class UDPReceiverPlane {
public:
    struct LiveSummary {
        std::int64_t unique = 0;
        std::optional<double> jitterMs;
        std::optional<std::uint32_t> maxSeq;
        friend bool operator==(const LiveSummary&, const LiveSummary&) = default;
    };

    virtual ~UDPReceiverPlane() = default;
    // The probe (or origin) has confirmed the registration.
    virtual bool isRegistered() const = 0;
    // Test-packet bytes received so far.
    virtual std::uint64_t liveBytes() const = 0;
    virtual LiveSummary liveSummary() const = 0;
    virtual void start() = 0;
    // One registration towards the probe's UDP port.
    virtual void sendRegister(std::uint16_t port) = 0;
    // Ends the measurement and gives its figures; blocks up to about a second
    // locally, a few through an origin, less when stop is requested first.
    virtual UDPDownloadSummary finish(std::stop_token stop = {}) = 0;
    // Ends without figures.
    virtual void abort() = 0;
};

}  // namespace kestrava
