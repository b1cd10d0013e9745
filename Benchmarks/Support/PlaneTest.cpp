#include "PlaneTest.hpp"

#include <chrono>
#include <thread>

namespace kestrava::bench {

namespace {
const IPv4Address loopback(127, 0, 0, 1);
}

PlaneTest openPlaneTest(std::uint16_t port, SpeedDirection direction, int streams, int seconds) {
    PlaneTest test;
    test.control = KVTPControl::open(loopback, port, std::nullopt, 5);
    test.control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    const auto session = expectMessage<KVTPIncoming::Welcome>(*test.control, 10).session;
    const auto testDirection = direction == SpeedDirection::download ? KVTPOutgoing::TCPTestDirection::download
                                                                     : KVTPOutgoing::TCPTestDirection::upload;
    test.control->send(KVTPOutgoing::TCP{testDirection, streams, static_cast<double>(seconds)});
    (void)expectMessage<KVTPIncoming::Ready>(*test.control, 10);
    test.plane = LocalTCPPlane::open(loopback, port, std::nullopt, 5, direction, streams, session);
    return test;
}

double receivedMbps(const PlaneTest& test, SpeedDirection direction, std::uint64_t startedAt,
                    const KVTPIncoming::TCPResult& result) {
    if (direction == SpeedDirection::download) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!test.plane->finishedAll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto toLast = test.plane->downloadSeconds(startedAt);
        return toLast && *toLast > 0 ? static_cast<double>(test.plane->bytes()) * 8 / *toLast / 1e6 : 0;
    }
    if (result.rxBytes && result.seconds && *result.seconds > 0)
        return static_cast<double>(*result.rxBytes) * 8 / *result.seconds / 1e6;
    return 0;
}

void closePlaneTest(const PlaneTest& test) {
    test.plane->cleanup();
    test.control->sendQuietly(KVTPOutgoing::Stop{});
    test.control->close();
}

}  // namespace kestrava::bench
