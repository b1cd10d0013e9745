#pragma once
#include <cstdint>
#include <optional>
#include <stop_token>

#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Results/ProbeSideFigures.hpp"

namespace kestrava {

// The TCP streams of one throughput phase in one direction, whether this
// computer moves the data itself or an origin probe does it on request. The
// engine reads bytes, finishedAll and firstError on every tick from any thread.
class TCPPlane {
public:
    virtual ~TCPPlane() = default;

    // Bytes moved so far in the plane's direction.
    virtual std::uint64_t bytes() const = 0;
    // Every stream has ended.
    virtual bool finishedAll() const = 0;
    // The first error a stream reported.
    virtual std::optional<ProbeFailure> firstError() const = 0;

    // Start reading on every stream (download); once.
    virtual void startReceiving() = 0;
    // Start writing on every stream (upload); once.
    virtual void startSending() = 0;
    // One reading of the sending sockets' TCP information.
    virtual void sampleSender(bool final) = 0;

    // Seconds from startedAt (uptime nanoseconds) to the last byte received;
    // nothing when no byte came after it.
    virtual std::optional<double> downloadSeconds(std::uint64_t startedAt) const = 0;
    // Retransmission and round-trip figures of the sending side.
    virtual speedresult::TCPStats senderStats() const = 0;

    // Gives the streams a moment to end after the phase; blocks.
    virtual void settle() = 0;
    // Stops everything and releases the connections; blocks until the
    // streams have ended. The figures stay readable afterwards.
    virtual void cleanup() = 0;
};

}  // namespace kestrava
