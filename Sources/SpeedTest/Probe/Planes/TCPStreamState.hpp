#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

// What a local TCP plane's stream threads share besides the byte counter.
class TCPStreamState {
public:
    // Uptime nanoseconds of the last successful receive on any stream; 0 until then.
    std::atomic<std::uint64_t> lastByteAt{0};
    // Stream threads that have ended.
    std::atomic<std::int64_t> finished{0};

    // A ProbeFailure is kept as it is; anything else becomes a socket failure
    // with its text.
    void record(const ProbeFailure& failure);
    void record(const std::exception& error);

    std::optional<ProbeFailure> first() const;
    std::vector<ProbeFailure> errors() const;

private:
    mutable std::mutex mutex_;
    std::vector<ProbeFailure> errors_;
};

}  // namespace kestrava
