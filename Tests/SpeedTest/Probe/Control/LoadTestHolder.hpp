#pragma once
// A client that takes a probe's load test, as another computer would: the
// probe is busy with it until that connection closes.
#include <memory>
#include <optional>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava::testing {

// Hello, then the load test's request, each answered.
inline void takeLoadTest(KVTPControl& control) {
    control.send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    control.expect(5, "welcome", [](const KVTPIncoming& m) -> std::optional<bool> {
        if (m.is<KVTPIncoming::Welcome>()) return true;
        return std::nullopt;
    });
    control.send(KVTPOutgoing::Load{60});
    control.expect(5, "ready", [](const KVTPIncoming& m) -> std::optional<bool> {
        if (m.is<KVTPIncoming::LoadReady>()) return true;
        return std::nullopt;
    });
}

// A connection of its own to the probe on loopback, holding its load test.
inline std::shared_ptr<KVTPControl> holdLoadTest(std::uint16_t port) {
    auto control = KVTPControl::open(IPv4Address(127, 0, 0, 1), port, std::nullopt, 4);
    takeLoadTest(*control);
    return control;
}

}  // namespace kestrava::testing
