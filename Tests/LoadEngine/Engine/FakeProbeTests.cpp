// The engine against a scripted probe on loopback: one accepted connection
// at a time, driven byte by byte, for the cases a real probe never shows.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "LoadEngine/Worker/LoadWorker.hpp"

namespace kestrava::load {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t load32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t load64(const std::uint8_t* p) { return (std::uint64_t{load32(p)} << 32) | load32(p + 4); }
void store32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// One peer socket of the scripted probe.
struct Peer {
    int fd = -1;
    std::atomic<bool>* stop = nullptr;
    // Exactly n bytes, or empty when the engine closed or the time is up.
    Bytes read(std::size_t n, std::chrono::milliseconds within = 3s) {
        Bytes out(n);
        std::size_t have = 0;
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (have < n && std::chrono::steady_clock::now() < deadline && !*stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(fd, out.data() + have, n - have, 0);
            if (got <= 0) return {};
            have += static_cast<std::size_t>(got);
        }
        return have == n ? out : Bytes{};
    }
    void write(const Bytes& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // A query's header: seq, planned time, length, pad; the pad is read and dropped.
    struct Query {
        std::uint32_t seq;
        std::uint64_t planned;
        std::uint32_t length;
        std::uint16_t pad;
    };
    std::optional<Query> readQuery(std::chrono::milliseconds within = 3s) {
        auto header = read(19, within);
        if (header.empty() || header[0] != 'Q') return std::nullopt;
        Query q{load32(&header[1]), load64(&header[5]), load32(&header[13]),
                static_cast<std::uint16_t>((header[17] << 8) | header[18])};
        if (q.pad > 0 && read(q.pad).empty()) return std::nullopt;
        return q;
    }
    void respond(std::uint32_t seq, std::uint32_t length) {
        Bytes out{'R'};
        store32(out, seq);
        for (int i = 0; i < 8; ++i) out.push_back(0);
        store32(out, length);
        out.resize(out.size() + length, 0x11);
        write(out);
    }
};

// Listens on 127.0.0.1 and runs the script on every accepted connection, each on its own thread.
class FakeProbe {
public:
    explicit FakeProbe(std::function<void(Peer&)> script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 128);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            while (!stop_) {
                pollfd p{listener_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) continue;
                peers_.emplace_back([this, fd] {
                    Peer peer{fd, &stop_};
                    auto opening = peer.read(29);
                    if (opening.size() == 29) {
                        {
                            std::lock_guard lock(mutex);
                            openings.push_back(opening);
                        }
                        script_(peer);
                    }
                    // Hold the socket until the engine lets go, so its own ending is what counts.
                    while (!stop_) {
                        pollfd q{fd, POLLIN, 0};
                        if (::poll(&q, 1, 50) > 0) {
                            char sink[4096];
                            if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
                        }
                    }
                    ::close(fd);
                });
            }
        });
    }
    ~FakeProbe() { join(); }
    // Ends every script; afterwards what they recorded may be read.
    void join() {
        if (stop_.exchange(true)) return;
        acceptor_.join();
        for (auto& t : peers_) t.join();
        ::close(listener_);
    }

    std::uint16_t port = 0;
    std::mutex mutex;
    std::vector<Bytes> openings;  // under mutex, or after join()

private:
    std::function<void(Peer&)> script_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> peers_;
};

std::vector<std::uint8_t> session() {
    std::vector<std::uint8_t> s(16);
    for (int i = 0; i < 16; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 17);
    return s;
}

LoadSnapshot runUntil(LoadEngine& engine, const std::function<bool(const LoadSnapshot&)>& condition,
                      std::chrono::milliseconds within = 4s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    LoadSnapshot s = engine.snapshot();
    while (!condition(s) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        s = engine.snapshot();
    }
    return s;
}

LoadEngineConfiguration configuration(std::uint16_t port, double stall = 10) {
    return LoadEngineConfiguration(IPv4Address(127, 0, 0, 1), port, std::nullopt, session(), 1, 2, 0.5, stall);
}

// How the probe's admission reply ends each connection, and the sentence shown.
TEST(LoadEngineFakeProbe, AdmissionFailuresAreSortedAndWorded) {
    struct Case {
        const char* name;
        Bytes reply;
        bool closeAfter;
        LoadFailureKind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"limit",
         {'N', 2},
         false,
         LoadFailureKind::probeLimit,
         "O Probe chegou ao limite de conexões simultâneas e recusou novas conexões."},
        {"not local",
         {'N', 3},
         false,
         LoadFailureKind::probeRefused,
         "O Probe recusou a conexão de carga: este computador está fora da rede local."},
        {"no reason", {'N'}, true, LoadFailureKind::probeRefused, "O Probe recusou a conexão de carga (motivo 0)."},
        {"closed",
         {},
         true,
         LoadFailureKind::other,
         "O Probe fechou a conexão de carga sem aceitá-la (o Probe tem o recurso de Bombardeio?)."},
        {"garbage", {'Z'}, false, LoadFailureKind::other, "Resposta inválida do Probe numa conexão de carga."},
        {"silent", {}, false, LoadFailureKind::acceptTimeout, "O Probe não aceitou a conexão de carga em 0,5 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe([&](Peer& peer) {
            if (!c.reply.empty()) peer.write(c.reply);
            if (c.closeAfter) {
                std::this_thread::sleep_for(20ms);
                ::shutdown(peer.fd, SHUT_WR);
            }
        });
        LoadEngine engine(configuration(probe.port));
        engine.apply(LoadPlan::concurrent(1, 5, LoadTraffic::hold(0)));  // lost ones are replaced slowly
        engine.start();
        const auto s = runUntil(engine, [&](const LoadSnapshot& s) { return s.failures[c.kind] >= 1; });
        EXPECT_GE(s.failures[c.kind], 1u);
        EXPECT_EQ(s.failures.total(), s.failures[c.kind]);
        EXPECT_EQ(s.accepted, 0u);
        EXPECT_EQ(s.lastError, c.message);
        engine.stop();
    }
}

TEST(LoadEngineFakeProbe, OpeningBytesAndBlocksRightAfterTheAcceptance) {
    FakeProbe probe([](Peer& peer) {
        // 'K' and a whole block in one write, then a block of the largest size.
        Bytes out{'K', 'B'};
        store32(out, 1'000);
        out.resize(out.size() + 1'000, 0x22);
        out.push_back('B');
        store32(out, 131'072);
        out.resize(out.size() + 131'072, 0x22);
        peer.write(out);
    });
    LoadEngine engine(configuration(probe.port));
    engine.apply(LoadPlan::concurrent(1, 1'000, LoadTraffic::hold(0)));
    engine.start();
    const auto s = runUntil(engine, [](const LoadSnapshot& s) { return s.bytesReceived >= 1'005 + 131'077; });
    EXPECT_EQ(s.bytesReceived, 1'005u + 131'077u);  // the 'K' is not counted
    EXPECT_EQ(s.accepted, 1u);
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.failures.total(), 0u) << s.lastError.value_or("");
    engine.stop();
    probe.join();
    ASSERT_EQ(probe.openings.size(), 1u);
    Bytes expected{'K', 'V', 'T', 'P', '/', '1', '\r', '\n', 'L'};
    const auto token = session();
    expected.insert(expected.end(), token.begin(), token.end());
    expected.insert(expected.end(), {0, 0, 0, 1});  // the engine's first connection number
    EXPECT_EQ(probe.openings[0], expected);
}

TEST(LoadEngineFakeProbe, AResponseToAnotherQueryIsAViolation) {
    FakeProbe probe([](Peer& peer) {
        peer.write({'K'});
        auto q = peer.readQuery();
        if (q) peer.respond(q->seq + 1, 4);
    });
    LoadEngine engine(configuration(probe.port));
    engine.apply(LoadPlan::concurrent(1, 5, LoadTraffic::requests(20, 0, 4)));
    engine.start();
    const auto s = runUntil(engine, [](const LoadSnapshot& s) { return s.failures.other >= 1; });
    EXPECT_EQ(s.failures.other, 1u);
    EXPECT_EQ(s.responses, 0u);
    EXPECT_EQ(s.lastError, "Resposta inválida do Probe numa conexão de carga.");
    engine.stop();
}

// Responses that take 300 ms against 10 queries a second: each query leaves
// once the previous response is in, its planned time stays on the 100 ms grid
// and the measured latency grows with the backlog.
TEST(LoadEngineFakeProbe, SlowResponsesKeepThePlannedScheduleAndGrowTheLatency) {
    std::vector<Peer::Query> queries;
    std::vector<std::uint64_t> arrivals;
    FakeProbe probe([&](Peer& peer) {
        peer.write({'K'});
        for (int i = 0; i < 6; ++i) {
            auto q = peer.readQuery();
            if (!q) return;
            queries.push_back(*q);
            std::this_thread::sleep_for(300ms);
            peer.respond(q->seq, q->length);
        }
    });
    LoadEngine engine(configuration(probe.port));
    engine.apply(LoadPlan::concurrent(1, 1'000, LoadTraffic::requests(10, 3, 8)));
    engine.start();
    // Every snapshot drains the histograms: keep the extremes of all of them.
    double minMs = 1e9, maxMs = 0;
    runUntil(
        engine,
        [&](const LoadSnapshot& s) {
            if (s.responseTime) {
                minMs = std::min(minMs, s.responseTime->minMs);
                maxMs = std::max(maxMs, s.responseTime->maxMs);
            }
            return s.responses >= 5;
        },
        5s);
    engine.stop();
    probe.join();
    ASSERT_GE(queries.size(), 5u);
    for (std::size_t i = 1; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i].seq, queries[i - 1].seq + 1);
        EXPECT_EQ(queries[i].length, 8u);
        EXPECT_EQ(queries[i].pad, 3u);
        if (i >= 2) EXPECT_EQ(queries[i].planned - queries[i - 1].planned, 100'000'000u) << i;
    }
    // The fifth response is about 5 × 300 − 4 × 100 ms behind its plan; the first about 300.
    EXPECT_GT(maxMs, 900);
    EXPECT_LT(minMs, 450);
    EXPECT_GE(minMs, 300);
}

TEST(LoadEngineFakeProbe, SilentProbesStallQueriesAndDownloads) {
    struct Case {
        const char* name;
        LoadTraffic traffic;
        double stall;
        double atLeastMs;
    };
    // A download of 8,000 kbps waits the longer of the stall time-out and 262 ms for bytes.
    const std::vector<Case> cases = {
        {"check", LoadTraffic::hold(0.05), 0.3, 300},
        {"download", LoadTraffic::stream(LoadStreamDirection::download, 8'000), 0.1, 262},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe([](Peer& peer) { peer.write({'K'}); });
        LoadEngine engine(configuration(probe.port, c.stall));
        engine.apply(LoadPlan::concurrent(1, 5, c.traffic));
        const auto t0 = std::chrono::steady_clock::now();
        engine.start();
        const auto s = runUntil(engine, [](const LoadSnapshot& s) { return s.failures.stalled >= 1; });
        const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(s.failures.stalled, 1u);
        EXPECT_GE(waited, c.atLeastMs);
        EXPECT_EQ(s.lastError, c.stall == 0.3 ? "Conexão de carga sem resposta por 0,3 s: travada, fechada e reposta."
                                              : "Conexão de carga sem resposta por 0,1 s: travada, fechada e reposta.");
        engine.stop();
    }
    EXPECT_EQ(LoadWorker::downloadStall(8'000, std::chrono::milliseconds(100)), Duration(262'144'000));
}

// Upload frames: 50 ms of the rate, at least 512 bytes; 64 KiB when unlimited.
TEST(LoadEngineFakeProbe, UploadFramesFollowTheRate) {
    struct Case {
        std::int64_t kbps;
        std::uint32_t frame;
    };
    for (const auto& c : {Case{1'000, 6'250}, Case{10, 512}, Case{0, 65'536}}) {
        SCOPED_TRACE(c.kbps);
        std::vector<std::uint32_t> lengths;
        FakeProbe probe([&](Peer& peer) {
            peer.write({'K'});
            for (int i = 0; i < 3; ++i) {
                auto header = peer.read(5);
                if (header.empty() || header[0] != 'U') return;
                lengths.push_back(load32(&header[1]));
                if (peer.read(lengths.back()).empty()) return;
            }
        });
        LoadEngine engine(configuration(probe.port));
        engine.apply(LoadPlan::concurrent(1, 1'000, LoadTraffic::stream(LoadStreamDirection::upload, c.kbps)));
        engine.start();
        runUntil(engine, [&](const LoadSnapshot& s) { return s.bytesSent >= 3 * (c.frame + 5u); });
        std::this_thread::sleep_for(50ms);
        engine.stop();
        probe.join();
        ASSERT_EQ(lengths.size(), 3u);
        for (auto l : lengths) EXPECT_EQ(l, c.frame);
    }
}

}  // namespace
}  // namespace kestrava::load

namespace kestrava::load {
namespace {

// Every socket is tied to the chosen interface: loopback works, an index no
// interface has is refused before anything is sent.
TEST(LoadEngineFakeProbe, SocketsAreBoundToTheChosenInterface) {
    FakeProbe probe([](Peer& peer) { peer.write({'K'}); });
    {
        auto c = configuration(probe.port);
        c.interfaceIndex = ::if_nametoindex("lo");
        ASSERT_NE(*c.interfaceIndex, 0u);
        LoadEngine engine(c);
        engine.apply(LoadPlan::concurrent(3, 100, LoadTraffic::hold(0)));
        engine.start();
        const auto s = runUntil(engine, [](const LoadSnapshot& s) { return s.active == 3; });
        EXPECT_EQ(s.active, 3);
        EXPECT_EQ(s.failures.total(), 0u) << s.lastError.value_or("");
        engine.stop();
    }
    auto c = configuration(probe.port);
    c.interfaceIndex = 987'654;
    LoadEngine engine(c);
    engine.apply(LoadPlan::concurrent(3, 100, LoadTraffic::hold(0)));
    engine.start();
    const auto s = runUntil(engine, [](const LoadSnapshot& s) { return s.failures.other >= 3; });
    EXPECT_GE(s.failures.other, 3u);
    EXPECT_EQ(s.accepted, 0u);
    ASSERT_TRUE(s.lastError);
    EXPECT_TRUE(s.lastError->starts_with("Não foi possível prender a conexão à interface escolhida (")) << *s.lastError;
    engine.stop();
}

}  // namespace
}  // namespace kestrava::load

namespace kestrava::load {
namespace {

// The farewell of an upload closed by plan waits behind a full send queue
// while the probe does not read. When the probe reads again it must still
// find the farewell, followed by the engine's half close, never a reset in
// place of the farewell.
TEST(LoadEngineFakeProbe, AFarewellBehindAFullSendQueueStillReachesTheProbe) {
    std::atomic<bool> readAgain{false};
    std::atomic<bool> sawFarewell{false};
    std::atomic<int> ending{-1};  // 0: orderly end of stream, otherwise the errno
    FakeProbe probe([&](Peer& peer) {
        peer.write({'K'});
        while (!readAgain) std::this_thread::sleep_for(10ms);
        // Upload frames ('U', length, payload) until the farewell or the end.
        for (;;) {
            auto type = peer.read(1, 6s);
            if (type.empty()) {
                char byte = 0;
                const ssize_t n = ::recv(peer.fd, &byte, 1, MSG_DONTWAIT);
                ending = n == 0 ? 0 : errno;
                return;
            }
            if (type[0] == 'X') {
                sawFarewell = true;
                char byte = 0;
                pollfd p{peer.fd, POLLIN, 0};
                ::poll(&p, 1, 3'000);
                const ssize_t n = ::recv(peer.fd, &byte, 1, 0);
                ending = n == 0 ? 0 : (n < 0 ? errno : -2);
                return;
            }
            if (type[0] != 'U') return;
            auto length = peer.read(4);
            if (length.empty() || peer.read(load32(length.data()), 6s).empty()) return;
        }
    });
    LoadEngine engine(configuration(probe.port));
    engine.apply(LoadPlan::concurrent(1, 1'000, LoadTraffic::stream(LoadStreamDirection::upload, 0)));
    engine.start();
    // The kernel's buffers fill up and the upload stops moving.
    std::uint64_t sent = 0;
    runUntil(engine, [&](const LoadSnapshot& s) {
        const bool still = s.active == 1 && s.bytesSent > 0 && s.bytesSent == sent;
        sent = s.bytesSent;
        return still;
    });
    engine.apply(LoadPlan::idle());
    // Longer than the farewell's grace: the engine must not give up meanwhile.
    std::this_thread::sleep_for(1'200ms);
    readAgain = true;
    const auto done = runUntil(
        engine, [](const LoadSnapshot& s) { return s.closedByApp == 1; }, 6s);
    EXPECT_EQ(done.closedByApp, 1u);
    EXPECT_EQ(done.failures.total(), 0u) << done.lastError.value_or("");
    for (int i = 0; i < 600 && ending.load() == -1; ++i) std::this_thread::sleep_for(10ms);
    engine.stop();
    probe.join();
    EXPECT_TRUE(sawFarewell);
    EXPECT_EQ(ending.load(), 0) << "the stream ended with errno " << ending.load();
}

}  // namespace
}  // namespace kestrava::load
