#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

#include "LoadEngine/Core/LoadSystem.hpp"
#include "LoadEngine/Engine/LoadEngine.hpp"
#include "LoadEngine/Types/LoadEngineError.hpp"
#include "ProbeServer/Server/Load/LoadTestSupport.hpp"

extern char** environ;

namespace kestrava::load {
namespace {

using namespace std::chrono_literals;
using loadtesting::ControlConnection;

// Raises this process's descriptor limits (the hard one too when allowed):
// the probe and the engine share the process, two descriptors a connection.
void raiseLimits(rlim_t wanted) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < wanted) {
        rlimit raised{wanted, wanted};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
    }
    limit.rlim_cur = std::max(limit.rlim_cur, std::min(limit.rlim_max, wanted));
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::vector<std::uint8_t> sessionBytes(const SessionToken& token) {
    std::vector<std::uint8_t> out;
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token.high >> (8 * i)));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token.low >> (8 * i)));
    return out;
}

LoadEngineConfiguration configurationFor(std::uint16_t port, std::vector<std::uint8_t> session, std::int64_t workers) {
    return LoadEngineConfiguration(IPv4Address(127, 0, 0, 1), port, std::nullopt, std::move(session), workers, 5, 5,
                                   10);
}

// The kernel names of this process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}
std::size_t workerThreadsAlive() {
    std::size_t n = 0;
    for (const auto& name : threadNames())
        if (name.starts_with("Bombardeio.")) ++n;
    return n;
}

class LoadEngineProbe : public loadtesting::ProbeFixture {
protected:
    void SetUp() override {
        ProbeFixture::SetUp();
        raiseLimits(65'536);
        auto c = configuration();
        c.reactorThreads = 4;
        startServer(c);
    }

    // hello and "load": the token of the run.
    std::vector<std::uint8_t> beginLoad(ControlConnection& control) {
        auto token = control.hello();
        EXPECT_TRUE(token);
        if (!token) return {};
        control.send({{"type", "load"}, {"maxSeconds", 120}});
        auto ready = control.readType("ready");
        EXPECT_TRUE(ready);
        if (ready) maxConnections = (*ready)["maxConnections"];
        return sessionBytes(*token);
    }

    // Snapshots every 100 ms (keeping the control session alive) until the
    // condition holds or the time is up; the last one.
    LoadSnapshot snapshotWhen(LoadEngine& engine, ControlConnection* control,
                              const std::function<bool(const LoadSnapshot&)>& condition,
                              std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        LoadSnapshot s = engine.snapshot();
        while (!condition(s) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            if (control) keepAlive(*control);
            s = engine.snapshot();
        }
        return s;
    }
    void keepAlive(ControlConnection& control) {
        if (std::chrono::steady_clock::now() - lastKeepalive < 1s) return;
        control.send({{"type", "keepalive"}});
        lastKeepalive = std::chrono::steady_clock::now();
    }
    // The probe's next loadStats that satisfies the condition.
    std::optional<nlohmann::json> probeStatsWhen(ControlConnection& control,
                                                 const std::function<bool(const nlohmann::json&)>& condition,
                                                 std::chrono::milliseconds within = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            keepAlive(control);
            auto stats = control.readType("loadStats", 1s);
            if (stats) lastProbeStats = *stats;
            if (stats && condition(*stats)) return stats;
        }
        return std::nullopt;
    }

    std::int64_t maxConnections = 0;
    std::chrono::steady_clock::time_point lastKeepalive{};
    nlohmann::json lastProbeStats;
};

TEST_F(LoadEngineProbe, FiveThousandRequestingConnectionsThenFewerThenStop) {
    ControlConnection control(port);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    ASSERT_GE(maxConnections, 5'000) << "the probe's descriptor limit is too low for this test";

    LoadEngine engine(configurationFor(port, session, 8));
    ASSERT_EQ(engine.workerCount(), 8);
    engine.apply(LoadPlan::concurrent(5'000, 2'000, LoadTraffic::requests(10, 64, 1'024)));
    const auto started = std::chrono::steady_clock::now();
    engine.start();

    // 8 named workers.
    EXPECT_TRUE(eventually([] { return workerThreadsAlive() == 8; }, 2s));
    const auto names = threadNames();
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(std::find(names.begin(), names.end(), "Bombardeio." + std::to_string(i)), names.end()) << i;

    // Each snapshot drains the latency samples: note the ones seen on the way up.
    std::int64_t connectSamples = 0, acceptSamples = 0;
    auto full = snapshotWhen(
        engine, &control,
        [&](const LoadSnapshot& s) {
            if (s.connectTime) connectSamples += s.connectTime->count;
            if (s.acceptTime) acceptSamples += s.acceptTime->count;
            return s.active == 5'000;
        },
        12s);
    const double rampSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(full.active, 5'000) << "opening " << full.opening << ", failures " << full.failures.total() << ": "
                                  << full.lastError.value_or("");
    EXPECT_EQ(full.target, 5'000);
    // 5,000 at 2,000 a second take 2.5 s; a generous bound only.
    EXPECT_LT(rampSeconds, 8.0);
    EXPECT_EQ(full.failures.total(), 0u) << full.lastError.value_or("");
    EXPECT_EQ(full.accepted, 5'000u);
    EXPECT_EQ(full.established, full.attempts);
    EXPECT_EQ(connectSamples, 5'000);
    EXPECT_EQ(acceptSamples, 5'000);

    // About 50,000 responses a second, timed from their planned send times.
    engine.snapshot();
    std::this_thread::sleep_for(1500ms);
    keepAlive(control);
    const auto before = engine.snapshot();
    std::this_thread::sleep_for(1000ms);
    const auto after = engine.snapshot();
    const double rate = static_cast<double>(after.responses - before.responses) / after.interval;
    // 5,000 connections × 10 a second; a busy machine may fall somewhat behind, never ahead.
    EXPECT_GT(rate, 35'000);
    EXPECT_LT(rate, 55'000);
    ASSERT_TRUE(after.responseTime);
    EXPECT_NEAR(static_cast<double>(after.responseTime->count), rate * after.interval, rate * 0.1);
    EXPECT_GT(after.responseTime->p50Ms, 0);
    EXPECT_LE(after.responseTime->minMs, after.responseTime->p50Ms);
    EXPECT_LE(after.responseTime->p50Ms, after.responseTime->p99Ms);
    EXPECT_LE(after.responseTime->p99Ms, after.responseTime->maxMs);
    EXPECT_FALSE(after.checkTime);
    EXPECT_FALSE(after.connectTime);  // nothing opened in that interval
    // Each query: 19 header bytes and 64 of pad; each response: 17 and 1,024.
    const auto sentDelta = after.bytesSent - before.bytesSent;
    EXPECT_NEAR(static_cast<double>(sentDelta) / 83.0, rate * after.interval, rate * 0.1);
    EXPECT_EQ(after.failures.total(), 0u) << after.lastError.value_or("");

    // Down to 3,000: the 2,000 newest say farewell, and the probe counts them as closed by the app.
    engine.apply(LoadPlan::concurrent(3'000, 2'000, LoadTraffic::requests(10, 64, 1'024)));
    auto fewer = snapshotWhen(
        engine, &control, [](const LoadSnapshot& s) { return s.active == 3'000 && s.closedByApp == 2'000; }, 5s);
    EXPECT_EQ(fewer.active, 3'000);
    EXPECT_EQ(fewer.target, 3'000);
    EXPECT_EQ(fewer.closedByApp, 2'000u);
    auto probe = probeStatsWhen(
        control, [](const nlohmann::json& s) { return s["closedByClient"] == 2'000 && s["active"] == 3'000; });
    ASSERT_TRUE(probe) << (control.skipped.empty() ? "" : control.skipped.back().dump());
    EXPECT_EQ((*probe)["dropped"], 0);

    // stop(): every connection gone and every worker thread ended.
    const auto stopAt = std::chrono::steady_clock::now();
    engine.stop();
    const double stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
    std::printf("ramp to 5,000: %.2f s; %.0f responses/s; stop: %.0f ms\n", rampSeconds, rate, stopSeconds * 1000);
    EXPECT_LT(stopSeconds, 2.0);
    EXPECT_EQ(workerThreadsAlive(), 0u);
    const auto last = engine.snapshot();
    EXPECT_EQ(last.active, 0);
    EXPECT_EQ(last.opening, 0);
    EXPECT_EQ(last.target, 0);
    EXPECT_EQ(last.closedByApp, 5'000u);
    EXPECT_EQ(last.failures.total(), 0u) << last.lastError.value_or("");
    auto gone = probeStatsWhen(control, [](const nlohmann::json& s) { return s["active"] == 0; });
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["closedByClient"], 5'000);
    engine.stop();  // a second stop returns at once
}

TEST_F(LoadEngineProbe, ChurnOpensShortConnectionsAtItsRate) {
    ControlConnection control(port);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    LoadEngine engine(configurationFor(port, session, 4));
    engine.start();
    engine.apply(LoadPlan::churn(500, 100, 2'048));
    std::this_thread::sleep_for(500ms);
    const auto before = engine.snapshot();
    std::this_thread::sleep_for(2s);
    keepAlive(control);
    const auto after = engine.snapshot();
    const double opened = static_cast<double>(after.attempts - before.attempts) / after.interval;
    EXPECT_NEAR(opened, 500, 150);
    EXPECT_EQ(after.failures.total(), 0u) << after.lastError.value_or("");
    EXPECT_NEAR(static_cast<double>(after.responses - before.responses) / after.interval, 500, 150);
    ASSERT_TRUE(after.responseTime);
    ASSERT_TRUE(after.connectTime);
    EXPECT_EQ(after.target, 0);
    EXPECT_LT(after.active + after.opening, 100);  // short-lived
    // Every one is closed by the engine with a farewell.
    engine.apply(LoadPlan::idle());
    // Closing connections count as neither active nor opening: wait for the last farewell's grace.
    auto done = snapshotWhen(
        engine, &control,
        [](const LoadSnapshot& s) {
            return s.active == 0 && s.opening == 0 && s.closedByApp + s.failures.total() == s.attempts;
        },
        3s);
    EXPECT_EQ(done.closedByApp, done.attempts);
    EXPECT_EQ(done.failures.total(), 0u) << done.lastError.value_or("");
    // The probe saw a farewell on every connection it admitted, including one the
    // switch to idle closed before its 'K' was read here.
    auto probe = probeStatsWhen(control, [&](const nlohmann::json& s) {
        return s["active"] == 0 && s["closedByClient"] == s["accepted"] &&
               s["accepted"].get<std::uint64_t>() >= done.accepted;
    });
    ASSERT_TRUE(probe) << "engine accepted " << done.accepted << ", probe " << lastProbeStats.dump();
    EXPECT_EQ((*probe)["dropped"], 0);
    EXPECT_LE((*probe)["accepted"].get<std::uint64_t>(), done.accepted + 8);
    // The switch to idle may also close a connection whose request the probe
    // has read before its answer arrives here.
    const auto requests = (*probe)["requests"].get<std::uint64_t>();
    EXPECT_GE(requests, done.responses);
    EXPECT_LE(requests, done.responses + 8);
    engine.stop();
}

TEST_F(LoadEngineProbe, StreamsDownloadUnlimitedAndUploadAtItsRate) {
    ControlConnection control(port);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    LoadEngine engine(configurationFor(port, session, 2));
    engine.apply(LoadPlan::concurrent(4, 100, LoadTraffic::stream(LoadStreamDirection::download, 0)));
    engine.start();
    auto running = snapshotWhen(
        engine, &control, [](const LoadSnapshot& s) { return s.active == 4; }, 3s);
    ASSERT_EQ(running.active, 4);
    std::this_thread::sleep_for(300ms);
    const auto before = engine.snapshot();
    std::this_thread::sleep_for(1s);
    const auto after = engine.snapshot();
    const double downloadMbps =
        static_cast<double>(after.bytesReceived - before.bytesReceived) * 8 / after.interval / 1e6;
    EXPECT_GT(downloadMbps, 500);  // loopback, as fast as possible
    EXPECT_EQ(after.failures.total(), 0u) << after.lastError.value_or("");
    EXPECT_EQ(after.responses, 0u);

    // Switch to a paced upload of 1,000 kbps each: 'H' ends the download.
    engine.apply(LoadPlan::concurrent(4, 100, LoadTraffic::stream(LoadStreamDirection::upload, 1'000)));
    std::this_thread::sleep_for(500ms);
    const auto upBefore = engine.snapshot();
    std::this_thread::sleep_for(2s);
    keepAlive(control);
    const auto upAfter = engine.snapshot();
    const double upKbps = static_cast<double>(upAfter.bytesSent - upBefore.bytesSent) * 8 / upAfter.interval / 1e3 / 4;
    EXPECT_NEAR(upKbps, 1'000, 250);
    EXPECT_LT(static_cast<double>(upAfter.bytesReceived - upBefore.bytesReceived), 2.0 * 131'077 * 4);
    EXPECT_EQ(upAfter.active, 4);
    EXPECT_EQ(upAfter.failures.total(), 0u) << upAfter.lastError.value_or("");
    engine.stop();
    EXPECT_EQ(workerThreadsAlive(), 0u);
}

TEST_F(LoadEngineProbe, HoldChecksAndRefusals) {
    ControlConnection control(port);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    {
        LoadEngine engine(configurationFor(port, session, 2));
        engine.apply(LoadPlan::concurrent(20, 1'000, LoadTraffic::hold(0.2)));
        engine.start();
        auto held = snapshotWhen(
            engine, &control, [](const LoadSnapshot& s) { return s.active == 20; }, 3s);
        ASSERT_EQ(held.active, 20);
        std::this_thread::sleep_for(1s);
        const auto s = engine.snapshot();
        ASSERT_TRUE(s.checkTime);
        EXPECT_FALSE(s.responseTime);
        EXPECT_NEAR(static_cast<double>(s.checkTime->count) / s.interval, 100, 50);  // 20 connections every 0.2 s
        engine.stop();
    }
    // A session the probe does not know: refused with reason 1.
    auto wrong = session;
    wrong[0] ^= 0xFF;
    LoadEngine engine(configurationFor(port, wrong, 1));
    engine.apply(LoadPlan::concurrent(3, 100, LoadTraffic::hold(0)));
    engine.start();
    auto refused = snapshotWhen(
        engine, &control, [](const LoadSnapshot& s) { return s.failures.probeRefused >= 3; }, 3s);
    EXPECT_GE(refused.failures.probeRefused, 3u);
    EXPECT_EQ(refused.accepted, 0u);
    EXPECT_EQ(refused.lastError, "O Probe recusou a conexão de carga: nenhum Bombardeio ativo com esta sessão.");
    engine.stop();
}

TEST(LoadEngine, RefusedConnectsAreCountedAndOpeningGoesOn) {
    // A port nobody listens on.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t closedPort = ntohs(address.sin_port);
    LoadEngine engine(configurationFor(closedPort, std::vector<std::uint8_t>(16, 1), 2));
    engine.apply(LoadPlan::concurrent(10, 200, LoadTraffic::hold(1)));
    engine.start();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    LoadSnapshot s;
    while ((s = engine.snapshot()).failures.refused < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ::close(fd);
    EXPECT_GE(s.failures.refused, 50u);
    EXPECT_EQ(s.failures.refused, s.failures.total());
    EXPECT_EQ(s.active, 0);
    EXPECT_FALSE(s.localLimit);
    EXPECT_EQ(s.lastError, "Conexão recusada por 127.0.0.1:" + std::to_string(closedPort) +
                               ": o Kestrava Probe não está escutando (ou o sistema dele recusou).");
    engine.stop();
}

TEST(LoadEngine, LifecycleWithoutAProbe) {
    try {
        LoadEngine engine(configurationFor(1, std::vector<std::uint8_t>(15), 1));
        FAIL() << "a 15-byte session was taken";
    } catch (const LoadEngineError& e) {
        EXPECT_EQ(e.value(), LoadEngineError::Value(LoadEngineError::InvalidSession{15}));
        EXPECT_STREQ(e.what(), "Token de sessão do Bombardeio inválido: 15 bytes (o esperado são 16).");
    }
    struct Case {
        std::int64_t wanted;
        std::int64_t workers;
    };
    for (const auto& c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{8, 8}, Case{1000, 64}}) {
        LoadEngine engine(configurationFor(1, std::vector<std::uint8_t>(16), c.wanted));
        EXPECT_EQ(engine.workerCount(), c.workers) << c.wanted;
    }

    LoadEngine engine(configurationFor(1, std::vector<std::uint8_t>(16), 4));
    EXPECT_EQ(engine.snapshot(), LoadSnapshot{});
    engine.apply(LoadPlan::concurrent(10, 10, LoadTraffic::hold(1)));
    const auto t0 = std::chrono::steady_clock::now();
    engine.stop();  // never started: at once, no thread ever runs
    engine.stop();
    engine.start();  // after stop: nothing
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    EXPECT_EQ(engine.snapshot(), LoadSnapshot{});
    EXPECT_EQ(workerThreadsAlive(), 0u);

    // Started and dropped without stop(): its threads are joined.
    {
        LoadEngine running(configurationFor(1, std::vector<std::uint8_t>(16), 3));
        running.start();
        const auto first = running.snapshot();
        EXPECT_LT(first.elapsed, 0.5);
        EXPECT_NEAR(first.interval, first.elapsed, 1e-9);
        EXPECT_FALSE(first.connectTime);
        std::this_thread::sleep_for(300ms);
        const auto second = running.snapshot();
        EXPECT_NEAR(second.interval, 0.3, 0.15);
        EXPECT_GT(second.elapsed, second.interval);
    }
    EXPECT_EQ(workerThreadsAlive(), 0u);
}

TEST(LoadEngine, LocalCapacityFromTheSystem) {
    const auto capacity = LoadEngine::localCapacity();
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    std::int64_t first = 0, last = 0;
    ASSERT_TRUE(range >> first >> last);
    EXPECT_EQ(capacity.ephemeralPorts, last - first + 1);
    EXPECT_EQ(capacity.fileDescriptors, LoadSystem::raiseDescriptorLimit());
    EXPECT_EQ(capacity.maxConnections,
              std::max<std::int64_t>(0, std::min(capacity.ephemeralPorts, capacity.fileDescriptors) - 512));
}

// The child's half of the descriptor-limit test (below): runs only when the
// parent starts this binary with the probe's port and session.
TEST(LoadEngineChild, ReportsTheDescriptorLimitAndPauses) {
    const char* port = std::getenv("KESTRAVA_LOAD_CHILD_PORT");
    const char* session = std::getenv("KESTRAVA_LOAD_CHILD_SESSION");
    if (!port || !session) GTEST_SKIP() << "started by DescriptorLimitInAChild";
    rlimit limit{1'024, 1'024};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 16; ++i)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(session + 2 * i, 2), nullptr, 16)));
    LoadEngine engine(configurationFor(static_cast<std::uint16_t>(std::atoi(port)), bytes, 2));
    EXPECT_EQ(LoadEngine::localCapacity().fileDescriptors, 1'024);
    EXPECT_EQ(LoadEngine::localCapacity().maxConnections, 512);
    engine.apply(LoadPlan::concurrent(3'000, 3'000, LoadTraffic::hold(0)));
    engine.start();
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    LoadSnapshot s;
    while (!(s = engine.snapshot()).localLimit && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(s.localLimit, LoadLocalLimit::fileDescriptors) << s.lastError.value_or("");
    EXPECT_GT(s.active, 900);
    EXPECT_LT(s.active, 1'024);
    // Paused: a second later only a handful more tries (one per worker and second), not a spin.
    const auto failures = s.failures.localDescriptors;
    std::this_thread::sleep_for(1500ms);
    const auto later = engine.snapshot();
    EXPECT_EQ(later.localLimit, LoadLocalLimit::fileDescriptors);
    EXPECT_LE(later.failures.localDescriptors - failures, 8u);
    EXPECT_EQ(later.lastError, "Acabaram os descritores de arquivo deste app (EMFILE).");
    // Nothing new was opened: the ones still awaiting their 'K' at the first look are active now.
    EXPECT_EQ(later.active + later.opening, s.active + s.opening);
    EXPECT_EQ(later.attempts, s.attempts);
    engine.stop();
}

TEST_F(LoadEngineProbe, DescriptorLimitInAChild) {
    ControlConnection control(port);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    std::string hex;
    for (auto b : session) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.push_back("KESTRAVA_LOAD_CHILD_PORT=" + std::to_string(port));
    environment.push_back("KESTRAVA_LOAD_CHILD_SESSION=" + hex);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=LoadEngineChild.ReportsTheDescriptorLimitAndPauses";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        keepAlive(control);
        std::this_thread::sleep_for(100ms);
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not finish";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's test failed (its output is above)";
}

}  // namespace
}  // namespace kestrava::load
