#pragma once
// Talking to the real probe server through the client's own control connection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava::testing {

inline const IPv4Address loopback(127, 0, 0, 1);

// The first message of type T within the time; others are skipped.
template <typename T>
T expectMessage(KVTPControl& control, double seconds = 15) {
    return control.expect(seconds, "mensagem do teste", [](const KVTPIncoming& m) -> std::optional<T> {
        if (auto* value = m.get<T>()) return *value;
        return std::nullopt;
    });
}

inline KVTPIncoming::Welcome hello(KVTPControl& control) {
    control.send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    return expectMessage<KVTPIncoming::Welcome>(control);
}

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace kestrava::testing
