#pragma once
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Engine/Measurement/StopSleep.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava::probeengine {

// A wait the configuration gives in seconds; capped at 10^9 s so that a
// deadline never overflows.
inline Duration waitOf(double secs) { return waitFromSeconds(secs); }

inline bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProbeCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// One pause; a stop request ends it with the cancellation.
template <class Rep, class Period>
void sleepTick(std::chrono::duration<Rep, Period> pause, std::stop_token stop) {
    if (!sleepUnlessStopped(std::chrono::duration_cast<std::chrono::nanoseconds>(pause), stop)) throw ProbeCancelled();
}

inline void throwIfStopped(std::stop_token stop) {
    if (stop.stop_requested()) throw ProbeCancelled();
}

// The first message of type T within the time (in whole milliseconds); an
// "error" or "busy" on the way ends the wait with its failure.
template <class T>
T awaitMessage(KVTPControl& control, double timeout, const std::string& waitingFor, std::stop_token stop) {
    const double ms = std::floor((std::isfinite(timeout) ? timeout : 0) * 1000) / 1000;
    return control.expect(
        ms, waitingFor,
        [](const KVTPIncoming& m) -> std::optional<T> {
            if (auto* v = m.get<T>()) return *v;
            return std::nullopt;
        },
        stop);
}

}  // namespace kestrava::probeengine
