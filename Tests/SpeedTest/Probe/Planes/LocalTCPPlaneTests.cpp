// TCP data planes against the real probe on loopback, and what of a plane
// needs a peer of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <pthread.h>
#include <set>
#include <thread>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "PlaneTestSupport.hpp"
#include "Platform/RepeatedMemoryFile.hpp"
#include "Platform/ThreadName.hpp"
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Transfer/UploadPayload.hpp"
#include "Support/FreePort.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using In = KVTPIncoming;
using O = KVTPOutgoing;

namespace {

// What the ticks of a running phase saw.
struct Ticks {
    int count = 0;
    int flat = 0;  // ticks whose byte count did not rise
    std::uint64_t atStart = 0;
    std::uint64_t atLastTick = 0;
};

// The count moves while the phase runs, not only at its end: it rose over the
// run, and on most ticks. A loaded machine may leave every stream thread
// without the processor for a whole tick now and then.
void expectLiveCount(const Ticks& ticks) {
    EXPECT_GT(ticks.atLastTick, ticks.atStart);
    EXPECT_LE(2 * ticks.flat, ticks.count) << ticks.flat << " of " << ticks.count << " ticks without progress";
}

// Ticks every 200 ms from a thread of the test while another waits for the
// probe's result, as the speed engine does.
In::TCPResult runPhase(KVTPControl& control, TCPPlane& plane, double seconds, Ticks& ticks, bool sampling) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    In::TCPResult result;
    std::thread reader([&] {
        try {
            result = expectMessage<In::TCPResult>(control, seconds + 15);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t last = plane.bytes();
    ticks.atStart = last;
    while (!done) {
        std::this_thread::sleep_for(200ms);
        if (sampling) plane.sampleSender(false);
        const std::uint64_t now = plane.bytes();
        // The last stretch of the phase may be quiet while the probe stops.
        if (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds - 0.3)) {
            ++ticks.count;
            if (now <= last) ++ticks.flat;
            ticks.atLastTick = now;
        }
        last = now;
    }
    reader.join();
    if (failure) std::rethrow_exception(failure);
    return result;
}

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

std::set<std::string> threadNames() {
    std::set<std::string> names;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.insert(name);
        }
        ::closedir(dir);
    }
    return names;
}

// Bytes the probe's sockets may still hold when it reports (send and receive
// buffers of four loopback streams).
constexpr std::uint64_t inFlightMargin = 4ull * 16 * 1024 * 1024;

}  // namespace

class LocalTCPPlaneTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer();
        control = KVTPControl::open(loopback, port, std::nullopt, 2);
        session = hello(*control).session;
    }
    void TearDown() override {
        if (control) control->close();
        ServerFixture::TearDown();
    }

    std::shared_ptr<KVTPControl> control;
    KVTPSession session;
};

TEST_F(LocalTCPPlaneTest, FourStreamDownloadCountsWhatTheProbeSent) {
    control->send(O::TCP{O::TCPTestDirection::download, 4, 3});
    (void)expectMessage<In::Ready>(*control);
    auto plane = LocalTCPPlane::open(loopback, port, std::nullopt, 2, SpeedDirection::download, 4, session);
    ASSERT_EQ(plane->sockets().size(), 4u);
    (void)expectMessage<In::Started>(*control);
    const std::uint64_t startedAt = SocketSupport::now();
    plane->startReceiving();

    Ticks ticks;
    const In::TCPResult result = runPhase(*control, *plane, 3, ticks, false);
    EXPECT_GE(ticks.count, 10);
    expectLiveCount(ticks);
    ASSERT_TRUE(result.txBytes);
    const std::uint64_t atResult = plane->bytes();
    EXPECT_LE(atResult, *result.txBytes);
    EXPECT_LE(*result.txBytes - atResult, inFlightMargin);

    // The probe ends every stream; what it sent has all arrived then.
    EXPECT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 5s));
    EXPECT_EQ(plane->bytes(), *result.txBytes);
    EXPECT_FALSE(plane->firstError()) << *plane->firstError();
    const auto seconds = plane->downloadSeconds(startedAt);
    ASSERT_TRUE(seconds);
    EXPECT_GT(*seconds, 2.5);
    EXPECT_LT(*seconds, 6.0);
    EXPECT_FALSE(plane->downloadSeconds(SocketSupport::now()));
    plane->cleanup();
    EXPECT_TRUE(plane->sockets()[0]->isClosed());
    EXPECT_EQ(plane->bytes(), *result.txBytes);  // figures stay readable
}

TEST_F(LocalTCPPlaneTest, FourStreamUploadHasSenderStatisticsFromTheKernel) {
    control->send(O::TCP{O::TCPTestDirection::upload, 4, 3});
    (void)expectMessage<In::Ready>(*control);
    auto plane = LocalTCPPlane::open(loopback, port, std::nullopt, 2, SpeedDirection::upload, 4, session);
    (void)expectMessage<In::Started>(*control);
    EXPECT_FALSE(plane->senderStats().sentPackets);  // nothing sampled yet
    plane->startSending();

    Ticks ticks;
    const In::TCPResult result = runPhase(*control, *plane, 3, ticks, true);
    plane->sampleSender(true);
    // Sampling the kernel's figures on every tick does not hold the senders up.
    EXPECT_GE(ticks.count, 5);
    expectLiveCount(ticks);
    ASSERT_TRUE(result.rxBytes);
    // The probe keeps draining for a moment after its count ends, so the
    // senders have moved more than it counted.
    EXPECT_GE(plane->bytes(), *result.rxBytes);

    const auto stats = plane->senderStats();
    EXPECT_EQ(stats.source, speedresult::Side::mac);
    ASSERT_TRUE(stats.sentPackets && stats.sentBytes && stats.retransmitPackets);
    EXPECT_GT(*stats.sentPackets, 0u);
    EXPECT_GE(*stats.sentBytes, *result.rxBytes);
    // The kernel's count holds the openings and the resent bytes besides the
    // payload, and a send still running has already moved part of its call:
    // at most the whole memory file.
    ASSERT_TRUE(stats.retransmitBytes);
    EXPECT_LE(*stats.sentBytes, plane->bytes() + 4 * (28 + RepeatedMemoryFile::targetBytes) + *stats.retransmitBytes)
        << "retransmitted " << *stats.retransmitPackets << " packets";
    ASSERT_TRUE(stats.rttMinMs && stats.rttAvgMs);
    EXPECT_GE(*stats.rttMinMs, 0.0);
    EXPECT_LE(*stats.rttMinMs, *stats.rttAvgMs + 1e-9);
    EXPECT_LT(*stats.rttAvgMs, 1000.0);
    EXPECT_EQ(plane->samples().size(), 4u);
    for (const auto& [stream, sample] : plane->samples()) {
        EXPECT_FALSE(sample.rxOutOfOrderBytes) << "Linux reports no such figure";
        EXPECT_GT(sample.maxSegment, 0u);
    }

    // The probe closes its ends; the senders stop without an error.
    EXPECT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 10s));
    EXPECT_FALSE(plane->firstError()) << *plane->firstError();
    plane->cleanup();
}

namespace {
// A listener of the test's own that reads each data opening and can send.
class OpeningListener {
public:
    OpeningListener() {
        fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = loopback.socketAddress(0);
        (void)::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        (void)::listen(fd_.get(), 16);
        socklen_t length = sizeof a;
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    std::uint16_t port() const { return port_; }

    // Accepts n connections; the client's port of each and its opening.
    void accept(int n) {
        for (int i = 0; i < n; ++i) {
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            UniqueFd c(::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
            std::vector<std::uint8_t> opening(28);
            std::size_t have = 0;
            while (have < opening.size()) {
                const ssize_t r = ::recv(c.get(), opening.data() + have, opening.size() - have, 0);
                if (r <= 0) break;
                have += static_cast<std::size_t>(r);
            }
            openings[ntohs(peer.sin_port)] = opening;
            connections.push_back(std::move(c));
        }
    }

    std::map<std::uint16_t, std::vector<std::uint8_t>> openings;
    std::vector<UniqueFd> connections;

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

std::uint16_t localPort(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// One stream to the listener, its opening already read there.
std::shared_ptr<TCPSocket> connectedStream(OpeningListener& listener) {
    std::thread acceptor([&] { listener.accept(1); });
    auto socket = TCPSocket::connect(loopback, listener.port(), std::nullopt, 2);
    const std::vector<std::uint8_t> opening(28, 0);
    EXPECT_EQ(::send(socket->fd(), opening.data(), opening.size(), MSG_NOSIGNAL), 28);
    acceptor.join();
    return socket;
}

}  // namespace

TEST(LocalTCPPlane, StreamsAreInStreamOrderWithTheirOpeningAndNamedThreads) {
    OpeningListener listener;
    KVTPSession session;
    for (std::size_t i = 0; i < 16; ++i) session.bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::thread acceptor([&] { listener.accept(4); });
    auto plane = LocalTCPPlane::open(loopback, listener.port(), std::nullopt, 2, SpeedDirection::download, 4, session);
    acceptor.join();

    ASSERT_EQ(plane->sockets().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& opening = listener.openings.at(localPort(plane->sockets()[i]->fd()));
        EXPECT_EQ(opening, KVTPPreamble::data(session, SpeedDirection::download, static_cast<std::uint16_t>(i)));
    }

    const std::uint64_t startedAt = SocketSupport::now();
    plane->startReceiving();
    // Each thread names itself as it starts.
    EXPECT_TRUE(waitUntil(
        [] {
            const auto names = threadNames();
            for (int i = 0; i < 4; ++i)
                if (!names.count(kernelThreadName("Kestrava.kvtp.tcp.rx." + std::to_string(i)))) return false;
            return true;
        },
        5s));
    EXPECT_FALSE(plane->downloadSeconds(startedAt));  // nothing has arrived

    // Each peer sends a little and closes normally.
    const std::uint8_t bytes[1000] = {};
    for (auto& c : listener.connections) ASSERT_EQ(::send(c.get(), bytes, sizeof bytes, MSG_NOSIGNAL), 1000);
    listener.connections.clear();
    EXPECT_TRUE(waitUntil([&] { return plane->finishedAll(); }, 5s));
    EXPECT_EQ(plane->bytes(), 4000u);
    EXPECT_FALSE(plane->firstError());
    EXPECT_TRUE(plane->downloadSeconds(startedAt));
    plane->cleanup();
}

TEST(LocalTCPPlane, ARefusedOpenThrowsAndLeavesNoConnection) {
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    const int before = openDescriptors();
    try {
        (void)LocalTCPPlane::open(loopback, port, std::nullopt, 2, SpeedDirection::upload, 4, KVTPSession{});
        FAIL() << "opened against a closed port";
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f, ProbeFailure::refused("127.0.0.1:" + std::to_string(port)));
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(LocalTCPPlane, OpeningEndsWhenTheCallerStops) {
    // A listener that never accepts, its queue filled: further connects hang.
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback.socketAddress(0);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    socklen_t length = sizeof a;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &length);
    std::vector<UniqueFd> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        (void)::connect(fillers.back().get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::this_thread::sleep_for(50ms);

    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW((void)LocalTCPPlane::open(loopback, ntohs(a.sin_port), std::nullopt, 30, SpeedDirection::download, 2,
                                           KVTPSession{}, stop.get_token()),
                 ProbeCancelled);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(LocalTCPPlane, TheSenderCyclesThroughItsWindowAcrossPartialSends) {
    OpeningListener listener;
    auto socket = connectedStream(listener);
    // Small buffers force sends that move only part of the window.
    SocketSupport::setOption(socket->fd(), SOL_SOCKET, SO_SNDBUF, 16 * 1024);
    const int reader = listener.connections[0].get();
    SocketSupport::setOption(reader, SOL_SOCKET, SO_RCVBUF, 16 * 1024);

    ByteCounter counter;
    StopFlag stop;
    TCPStreamState state;
    std::thread sender([&] { LocalTCPPlane::sendLoop(*socket, counter, stop, state); });

    const auto window = UploadPayload::block().first(LocalTCPPlane::sendWindow);
    std::vector<std::uint8_t> buffer(10'000);
    std::uint64_t position = 0;
    bool same = true;
    while (position < 3 * LocalTCPPlane::sendWindow + 12'345) {
        const ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
        ASSERT_GT(n, 0);
        for (ssize_t k = 0; k < n; ++k)
            if (buffer[static_cast<std::size_t>(k)] !=
                window[(position + static_cast<std::uint64_t>(k)) % window.size()])
                same = false;
        position += static_cast<std::uint64_t>(n);
    }
    EXPECT_TRUE(same) << "the stream is not the window repeated";
    stop.set();
    socket->shutdown();
    sender.join();
    EXPECT_EQ(state.finished.load(), 1);
    EXPECT_FALSE(state.first()) << "an error after the stop is not recorded";
    EXPECT_GE(counter.value(), position);
}

// The sender writes with sendfile(), which has no MSG_NOSIGNAL: a reader that
// goes mid-stream must end the stream quietly even where SIGPIPE would kill
// the process, and leave that signal as the process had it.
TEST(LocalTCPPlane, AReaderThatGoesEndsTheSenderWithoutSIGPIPE) {
    struct DefaultPipe {
        void (*previous)(int) = std::signal(SIGPIPE, SIG_DFL);
        ~DefaultPipe() { std::signal(SIGPIPE, previous); }
    } defaultPipe;
    OpeningListener listener;
    auto socket = connectedStream(listener);

    // The reader on a thread of its own, the sender on this one, whose mask
    // is then checked.
    std::uint64_t received = 0;
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(64 * 1024);
        while (received < 4 * LocalTCPPlane::sendWindow) {
            const ssize_t n = ::recv(listener.connections[0].get(), buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            received += static_cast<std::uint64_t>(n);
        }
        listener.connections[0].reset();  // unread bytes: the close resets the stream
    });
    ByteCounter counter;
    StopFlag stop;
    TCPStreamState state;
    LocalTCPPlane::sendLoop(*socket, counter, stop, state);
    reader.join();

    EXPECT_GE(received, 4 * LocalTCPPlane::sendWindow);
    EXPECT_EQ(state.finished.load(), 1);
    EXPECT_FALSE(state.first()) << "a closed stream ends quietly";
    EXPECT_GE(counter.value(), received);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE)) << "the sender left SIGPIPE blocked";
    socket->close();
}

TEST(LocalTCPPlane, SenderFiguresFromStoredSamples) {
    LocalTCPPlane plane(std::vector<std::shared_ptr<TCPSocket>>{});
    auto sample = [](std::uint64_t packets, std::optional<std::uint64_t> bytes, double srtt,
                     std::optional<double> minimum) {
        TCPConnectionSample s;
        s.txPackets = packets;
        s.txBytes = bytes;
        s.txRetransmitPackets = packets / 10;
        s.txRetransmitBytes = bytes ? std::optional(*bytes / 10) : std::nullopt;
        s.smoothedRTTMs = srtt;
        s.minimumRTTMs = minimum;
        return s;
    };
    EXPECT_EQ(plane.senderStats(), speedresult::TCPStats{speedresult::Side::mac});

    plane.storeSample(0, sample(100, 100'000, 2.0, 0.5), false);
    plane.storeSample(1, sample(50, 40'000, 4.0, 0.25), false);
    // A final reading lower than the running one (the socket was reset) is not kept.
    plane.storeSample(0, sample(10, 1'000, 9.0, 0.1), true);
    EXPECT_EQ(plane.samples().at(0).txPackets, 100u);
    // A fuller final reading replaces it but adds no round trip.
    plane.storeSample(1, sample(60, 50'000, 30.0, 0.01), true);
    EXPECT_EQ(plane.samples().at(1).txPackets, 60u);

    auto stats = plane.senderStats();
    EXPECT_EQ(stats.sentPackets, 160u);
    EXPECT_EQ(stats.sentBytes, 150'000u);
    EXPECT_EQ(stats.retransmitPackets, 16u);
    EXPECT_EQ(stats.retransmitBytes, 15'000u);
    EXPECT_EQ(stats.rttMinMs, 0.25);
    EXPECT_EQ(stats.rttAvgMs, 3.0);

    // A byte figure one stream lacks is absent for the plane.
    plane.storeSample(2, sample(5, std::nullopt, 3.0, std::nullopt), false);
    stats = plane.senderStats();
    EXPECT_EQ(stats.sentPackets, 165u);
    EXPECT_FALSE(stats.sentBytes);
    EXPECT_FALSE(stats.retransmitBytes);
    EXPECT_EQ(stats.rttMinMs, 0.25);
}
