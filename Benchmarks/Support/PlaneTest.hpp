#pragma once
// One TCP test of the probe through the probe client's raw planes, in the
// steps the planes and engine benchmarks share. When each starts its plane
// and how it drives it stay with the benchmark: that is what they measure.
#include <cstdint>
#include <memory>
#include <optional>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava::bench {

// The next message of type T on the control connection.
template <typename T>
T expectMessage(KVTPControl& control, double seconds) {
    return control.expect(seconds, "mensagem do teste", [](const KVTPIncoming& m) -> std::optional<T> {
        if (auto* value = m.get<T>()) return *value;
        return std::nullopt;
    });
}

struct PlaneTest {
    std::shared_ptr<KVTPControl> control;
    std::shared_ptr<LocalTCPPlane> plane;
};

// Greets the probe on 127.0.0.1, asks it for the test and, once it is ready,
// opens the plane's streams (not yet started).
PlaneTest openPlaneTest(std::uint16_t port, SpeedDirection direction, int streams, int seconds);

// What reached the receiving side: for a download the client's bytes up to its
// last byte (every stream's end awaited at most 5 s), for an upload the
// probe's count over its time. Zero when there is no such figure.
double receivedMbps(const PlaneTest& test, SpeedDirection direction, std::uint64_t startedAt,
                    const KVTPIncoming::TCPResult& result);

// Closes the streams and ends the session.
void closePlaneTest(const PlaneTest& test);

}  // namespace kestrava::bench
