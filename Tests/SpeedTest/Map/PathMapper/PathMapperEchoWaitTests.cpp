#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

// A UDP echo responder on loopback that answers late: at decoyAfter from the
// request's own send time it sends an echo of another sequence number (as a
// late answer to an earlier request would be), at answerAfter the real echo.
class LateEchoResponder {
public:
    LateEchoResponder(std::chrono::milliseconds decoyAfter, std::chrono::milliseconds answerAfter)
        : decoyAfter_(decoyAfter), answerAfter_(answerAfter) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        timeval tv{0, 20'000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~LateEchoResponder() {
        thread_.request_stop();
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }

private:
    void serve(std::stop_token stop) {
        std::uint8_t buffer[2048];
        while (!stop.stop_requested()) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 16) continue;
            std::uint64_t sentNs = 0;
            for (int i = 8; i < 16; ++i) sentNs = sentNs << 8 | buffer[i];
            const auto at = [&](std::chrono::milliseconds after) {
                const std::uint64_t target = sentNs + static_cast<std::uint64_t>(after.count()) * 1'000'000;
                const std::uint64_t now = nanosecondsOf(UptimeClock::now());
                if (target > now) std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
            };
            std::vector<std::uint8_t> decoy(buffer, buffer + n);
            decoy[4] ^= 0x40;  // another sequence number
            at(decoyAfter_);
            ::sendto(fd_, decoy.data(), decoy.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            at(answerAfter_);
            ::sendto(fd_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    std::chrono::milliseconds decoyAfter_, answerAfter_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

PathMapTiming shortWait() {
    PathMapTiming t;
    t.echoWait = 100ms;
    t.receiveTimeout = 50ms;
    t.echoes = 4;
    t.echoPause = 0ms;
    t.sweepRounds = 3;
    t.sweepPause = 0ms;
    return t;
}

double secondsSince(UptimeInstant start) { return secondsOf(UptimeClock::now() - start); }

// A datagram just before the deadline must not stretch the wait past it.
TEST(PathMapperEchoWait, AnAnswerAfterTheDeadlineIsNotCountedAndTheWaitEndsOnTime) {
    const PathMapTiming timing = shortWait();
    struct Case {
        std::chrono::milliseconds decoy, answer;
        int received;
    };
    for (const Case c : {Case{40ms, 60ms, 4}, Case{85ms, 115ms, 0}}) {
        LateEchoResponder responder(c.decoy, c.answer);
        const auto start = UptimeClock::now();
        const auto series = PathMapper::echoSeries(IPv4Address(127, 0, 0, 1), responder.port(), std::nullopt, timing);
        const double took = secondsSince(start);
        EXPECT_EQ(series ? series->received : 0, c.received) << c.answer.count() << " ms";
        if (series) EXPECT_LT(series->p95Ms, 100.0);
        // Four waits of 100 ms; a loaded machine may add a little.
        EXPECT_LT(took, 0.4 + 0.1) << c.answer.count() << " ms";
    }
}

// A stray datagram 15 ms before the deadline ends no receive past it: one
// unanswered wait takes its 100 ms, not the 135 ms a full receive would add.
TEST(PathMapperEchoWait, OneUnansweredWaitEndsWithinAFewMillisecondsOfItsDeadline) {
    PathMapTiming timing = shortWait();
    timing.echoes = 1;
    LateEchoResponder responder(85ms, 150ms);
    double fastest = 1;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(100ms);  // the responder is idle again
        const auto start = UptimeClock::now();
        const auto series = PathMapper::echoSeries(IPv4Address(127, 0, 0, 1), responder.port(), std::nullopt, timing);
        fastest = std::min(fastest, secondsSince(start));
        EXPECT_FALSE(series);
    }
    EXPECT_GE(fastest, 0.1);
    EXPECT_LT(fastest, 0.1 + 0.012);
}

TEST(PathMapperEchoWait, TheSizeSweepSharesTheWait) {
    const PathMapTiming timing = shortWait();
    LateEchoResponder responder(85ms, 115ms);
    const auto start = UptimeClock::now();
    const auto samples = PathMapper::sizeSweep(IPv4Address(127, 0, 0, 1), responder.port(), std::nullopt, timing);
    const double took = secondsSince(start);
    EXPECT_TRUE(samples.empty()) << samples.size() << " sizes answered after the deadline";
    EXPECT_LT(took, 18 * 0.1 + 0.4);
}

}  // namespace
}  // namespace kestrava::testing
