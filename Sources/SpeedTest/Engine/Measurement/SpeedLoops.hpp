#pragma once
#include "SpeedTest/Engine/Measurement/ActivityClock.hpp"
#include "SpeedTest/Engine/Measurement/LatencyCollector.hpp"
#include "SpeedTest/Engine/Measurement/WorkerHealth.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "SpeedTest/HTTP/HTTPRequest.hpp"
#include "SpeedTest/HTTP/NetworkRoute.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"

#include <chrono>
#include <functional>
#include <stop_token>

namespace kestrava {

// The two loops of a transfer phase: a worker that keeps one HTTP connection
// busy with request after request, and a probe that times small requests on
// a connection of its own. Both run until stopped (or out of retries), never
// throw, and close their connection on the way out.
struct SpeedLoops {
    SpeedLoops() = delete;

    static HTTPConnection::Options workerOptions();
    static HTTPConnection::Options probeOptions();

    static constexpr std::chrono::milliseconds workerRetryPause{250};
    static constexpr std::chrono::milliseconds probeRetryPause{300};
    // The longest pause a probe makes between requests.
    static constexpr double longestProbeWaitMs = 3'600'000;

    // Gives up on the third failure in a row (connects count with requests),
    // recording each failure in the health record; a response outside 2xx
    // counts as a failure "O servidor respondeu <status> (<meaning>)".
    static void worker(const HTTPEndpoint& endpoint, const NetworkRoute& route, WorkerHealth& health,
                       ActivityClock& activity, const std::function<HTTPRequest()>& request, ByteCounter* download,
                       ByteCounter* upload, const std::function<void()>& completed, std::stop_token stop);

    // One request per interval (seconds), less the time the last one took to
    // its first byte; a 2xx response with a first byte adds that time (ms)
    // under index. Gives up on the fifth failure in a row, silently.
    static void probe(const HTTPEndpoint& endpoint, const NetworkRoute& route, int index, LatencyCollector& collector,
                      double interval, const std::function<HTTPRequest()>& request, std::stop_token stop);

    // The text of a worker's failure for a response outside 2xx: "O servidor
    // respondeu 500 (erro interno do servidor)", the code alone when it is
    // not a common one.
    static std::string statusFailureText(std::int64_t status);
};

}  // namespace kestrava
