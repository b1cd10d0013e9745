#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Map/PathMapper/PathMapArrival.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

// A UDP socket on loopback with a free port.
int loopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

std::uint64_t sentNsOf(const std::uint8_t* request) {
    std::uint64_t sentNs = 0;
    for (int i = 8; i < 16; ++i) sentNs = sentNs << 8 | request[i];
    return sentNs;
}

// A UDP echo responder on loopback that answers late: at decoyAfter from the
// request's own send time it sends an echo of another sequence number (as a
// late answer to an earlier request would be), at answerAfter the real echo.
class LateEchoResponder {
public:
    LateEchoResponder(std::chrono::milliseconds decoyAfter, std::chrono::milliseconds answerAfter)
        : decoyAfter_(decoyAfter), answerAfter_(answerAfter) {
        fd_ = loopbackSocket(port_);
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
            const std::uint64_t sentNs = sentNsOf(buffer);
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

// Waits of 400 ms: an answer due at 100 ms keeps 300 ms for a loaded machine,
// one due after the deadline stays after it however late the responder runs.
PathMapTiming longWait() {
    PathMapTiming t;
    t.echoWait = 400ms;
    t.receiveTimeout = 50ms;
    t.echoes = 4;
    t.echoPause = 0ms;
    t.sweepRounds = 3;
    t.sweepPause = 0ms;
    return t;
}

double secondsSince(UptimeInstant start) { return secondsOf(UptimeClock::now() - start); }

// The longest a call whose waits add up to `waits` seconds may take: twice
// that and two seconds more, which no busy machine adds to a few timed waits
// but a wait that runs on past its deadline does.
double bound(double waits) { return 2 * waits + 2; }

// Runs the call and returns how long it took. A call that has not returned
// well past its bound (a wait that never ends) ends the binary, naming it,
// rather than leaving the run to hang.
template <class Call>
double timed(double waits, const char* what, Call&& call) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::duration<double>(bound(waits) + 30), [&] { return done; })) return;
        std::fprintf(stderr, "%s: still waiting %.0f s past its bound\n", what, 30.0);
        std::fflush(stderr);
        std::abort();
    });
    const auto start = UptimeClock::now();
    call();
    const double took = secondsSince(start);
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    return took;
}

// What counts is what arrived before the deadline: a stray datagram just
// before it must not stretch the wait past it, and a late answer to one
// request is no answer to the next.
TEST(PathMapperEchoWait, AnAnswerCountsOnlyWhenItArrivesBeforeItsDeadline) {
    const PathMapTiming timing = longWait();
    const struct {
        std::chrono::milliseconds decoy, answer;
        int received;
    } cases[] = {
        {50ms, 100ms, 4},   // in time, after a stray datagram
        {350ms, 500ms, 0},  // late
        {390ms, 430ms, 0},  // a receive begun at the stray datagram would still be open at 430 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer.count()) + " ms");
        LateEchoResponder responder(c.decoy, c.answer);
        std::optional<PathMap::Latency> series;
        const double took = timed(4 * 0.4, "the echo series", [&] {
            series = PathMapper::echoSeries(IPv4Address(127, 0, 0, 1), responder.port(), std::nullopt, timing);
        });
        EXPECT_EQ(series ? series->received : 0, c.received);
        if (series) EXPECT_LT(series->p95Ms, 400.0);
        // Every wait ran to its end before it gave up, and none much past it.
        if (c.received == 0) EXPECT_GE(took, 4 * 0.4);
        EXPECT_LT(took, bound(4 * 0.4));
    }
}

// The sweep shares the wait: answers after the deadline count for no size,
// and its three unanswered rounds end it, saying so.
TEST(PathMapperEchoWait, TheSizeSweepSharesTheWait) {
    PathMapTiming timing = longWait();
    timing.echoWait = 200ms;
    LateEchoResponder responder(150ms, 300ms);
    std::optional<PathMapper::SweepCut> cut;
    PathMapper::Samples samples;
    const double took = timed(18 * 0.2, "the size sweep", [&] {
        samples = PathMapper::sizeSweep(IPv4Address(127, 0, 0, 1), responder.port(), std::nullopt, timing, {},
                                        std::nullopt, &cut);
    });
    EXPECT_GE(took, 18 * 0.2);
    EXPECT_LT(took, bound(18 * 0.2));
    EXPECT_TRUE(samples.empty()) << samples.size() << " sizes answered after the deadline";
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->answered, 0);
    EXPECT_EQ(cut->planned, 18);
    // Silent to the end of the third round: the third round's rule, with
    // nothing back of any size.
    EXPECT_EQ(cut->reason, PathMapper::SweepCut::Reason::largestUnanswered);
    EXPECT_EQ(cut->largestSent + cut->smallerSent, 18);
    EXPECT_EQ(cut->smallerAnswered, 0);
}

// The kernel stamps each datagram as it arrives: an answer that came in time
// counts, with its true round trip, even when this process is held still
// until well past the deadline before it reads it.
TEST(PathMapperEchoWait, AnAnswerThatArrivedInTimeCountsWhenItIsReadLate) {
    std::uint16_t port = 0;
    const int fd = loopbackSocket(port);
    timeval patience{10, 0};  // the child gives up if no request comes
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const pid_t parent = ::getpid();
    const std::string statPath = "/proc/" + std::to_string(parent) + "/stat";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent has other threads.
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 16) ::_exit(2);
        // Hold the parent still, answer, and let it go only after its deadline.
        ::kill(parent, SIGSTOP);
        char state[512];
        for (int i = 0; i < 2000; ++i) {
            const int stat = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = stat >= 0 ? ::read(stat, state, sizeof state - 1) : -1;
            if (stat >= 0) ::close(stat);
            if (got <= 0) break;
            state[got] = 0;
            const char* close = std::strrchr(state, ')');
            if (close && close[1] == ' ' && close[2] == 'T') break;  // stopped
            const timespec tick{0, 1'000'000};
            ::nanosleep(&tick, nullptr);
        }
        ::sendto(fd, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
        const timespec hold{0, 700'000'000};
        ::nanosleep(&hold, nullptr);
        ::kill(parent, SIGCONT);
        ::_exit(0);
    }
    PathMapTiming timing;
    timing.echoes = 1;
    timing.echoWait = 200ms;
    timing.echoPause = 0ms;
    std::optional<PathMap::Latency> series;
    // The wait, and the 0.7 s the process is held still.
    const double took = timed(0.2 + 0.7, "the held echo series", [&] {
        series = PathMapper::echoSeries(IPv4Address(127, 0, 0, 1), port, std::nullopt, timing);
    });
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child responder failed";
    ASSERT_GE(took, 0.7) << "the process was not held past its deadline";
    EXPECT_LT(took, bound(0.2 + 0.7));
    ASSERT_TRUE(series) << "an answer that arrived in time was not counted";
    EXPECT_EQ(series->received, 1);
    EXPECT_LT(series->medianMs, 200.0);
}

// The kernel's real-time stamp moves to the uptime clock by its age, and no
// setting of the real-time clock meanwhile moves it out of the wait.
TEST(PathMapArrivalTest, StampsMoveToTheUptimeClockWithinTheWait) {
    const UptimeInstant sent = instantFromNanoseconds(5'000'000'000);
    const UptimeInstant now = sent + 300ms;
    const timespec real{1'700'000'000, 500'000'000};
    const struct {
        timespec stamp;
        UptimeInstant at;
    } cases[] = {
        {{1'700'000'000, 400'000'000}, now - 100ms},  // 100 ms old
        {{1'699'999'999, 900'000'000}, sent},         // older than the request: never before it
        {{1'700'000'001, 0}, now},                    // newer than now: the clock was set back
        {{1'000'000'000, 0}, sent},                   // years old: set forward
        {{1'700'000'000, 500'000'000}, now},          // just now
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathMapArrival::toUptime(c.stamp, real, now, sent), c.at) << c.stamp.tv_sec << "." << c.stamp.tv_nsec;
}

}  // namespace
}  // namespace kestrava::testing
