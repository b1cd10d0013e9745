// The engine and a real probe in network namespaces of their own, joined by a
// veth whose direction towards the probe is shaped to 30 Mbit/s: farewells
// wait behind queued upload data or are lost and sent again. Connections the
// engine closes by plan must never count as drops, on either side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "ProbeServer/Server/Load/LoadTestSupport.hpp"
#include "Support/NetworkNamespace.hpp"

namespace kestrava::load {
namespace {

using namespace std::chrono_literals;
using loadtesting::ControlConnection;

class LoadEngineNamespace : public loadtesting::ProbeFixture {
protected:
    void SetUp() override {
        const std::string why = testnet::unavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        if (testnet::run({"tc", "-V"}) != 0) GTEST_SKIP() << "tc (iproute2) is missing";
        if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "nft is missing";
        ProbeFixture::SetUp();
        pc = spaces.add("pc");
        far = spaces.add("probe");
        testnet::Namespaces::link(pc, "pc0", "10.78.0.1/24", far, "p0", "10.78.0.2/24");
        testnet::must({"ip", "netns", "exec", pc, "tc", "qdisc", "add", "dev", "pc0", "root", "tbf", "rate", "30mbit",
                       "burst", "32kbit", "latency", "100ms"});
        testnet::InNamespace in(far);
        auto c = configuration();
        c.bindAddress = IPv4Address(10, 78, 0, 2);
        startServer(c);
    }

    // A control session from this computer's namespace, with the load run's token.
    std::vector<std::uint8_t> beginLoad(ControlConnection& control) {
        {
            testnet::InNamespace in(pc);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(probe.raw);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd);
                ADD_FAILURE() << "no control connection";
                return {};
            }
            control.adopt(fd);
            loadtesting::writeAll(fd, std::string("KVTP/1\r\nC").data(), 9);
        }
        auto token = control.hello();
        EXPECT_TRUE(token);
        if (!token) return {};
        control.send({{"type", "load"}, {"maxSeconds", 120}});
        EXPECT_TRUE(control.readType("ready"));
        std::vector<std::uint8_t> out;
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token->high >> (8 * i)));
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token->low >> (8 * i)));
        return out;
    }
    LoadEngineConfiguration configurationFor(std::vector<std::uint8_t> session) const {
        return LoadEngineConfiguration(probe, port, std::nullopt, std::move(session), 2, 5, 5, 10);
    }
    void keepAlive(ControlConnection& control) {
        if (std::chrono::steady_clock::now() - lastKeepalive < 1s) return;
        control.send({{"type", "keepalive"}});
        lastKeepalive = std::chrono::steady_clock::now();
    }
    LoadSnapshot snapshotWhen(LoadEngine& engine, ControlConnection& control,
                              const std::function<bool(const LoadSnapshot&)>& condition,
                              std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        LoadSnapshot s = engine.snapshot();
        while (!condition(s) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
            keepAlive(control);
            s = engine.snapshot();
        }
        return s;
    }
    // The probe's first loadStats with every admitted connection ended.
    std::optional<nlohmann::json> probeSettled(ControlConnection& control, std::chrono::milliseconds within = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            keepAlive(control);
            auto stats = control.readType("loadStats", 1s);
            if (!stats) continue;
            last = *stats;
            if ((*stats)["active"] == 0 && (*stats)["accepted"].get<std::uint64_t>() > 0) return stats;
        }
        return std::nullopt;
    }

    const IPv4Address probe{10, 78, 0, 2};
    testnet::Namespaces spaces;
    std::string pc;
    std::string far;
    std::chrono::steady_clock::time_point lastKeepalive{};
    nlohmann::json last;
};

TEST_F(LoadEngineNamespace, UploadStreamsClosedByPlanOverASlowLinkAreNoDrops) {
    ControlConnection control(-1);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    LoadEngine engine(configurationFor(session));
    engine.apply(LoadPlan::concurrent(8, 100, LoadTraffic::stream(LoadStreamDirection::upload, 0)));
    {
        testnet::InNamespace in(pc);
        engine.start();
    }
    auto running = snapshotWhen(
        engine, control, [](const LoadSnapshot& s) { return s.active == 8; }, 5s);
    ASSERT_EQ(running.active, 8) << running.lastError.value_or("");
    // Long enough for the send buffers to grow to what the shaped link holds.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(100ms);
        keepAlive(control);
    }
    engine.apply(LoadPlan::idle());
    auto closed = snapshotWhen(
        engine, control, [](const LoadSnapshot& s) { return s.closedByApp + s.failures.total() >= 8; }, 12s);
    EXPECT_EQ(closed.closedByApp, 8u);
    EXPECT_EQ(closed.failures.total(), 0u) << closed.lastError.value_or("");
    auto stats = probeSettled(control);
    ASSERT_TRUE(stats) << last.dump();
    EXPECT_EQ((*stats)["accepted"], 8);
    EXPECT_EQ((*stats)["closedByClient"], 8);
    EXPECT_EQ((*stats)["dropped"], 0);
    engine.stop();
}

TEST_F(LoadEngineNamespace, HeldConnectionsStoppedOverALossyLinkAreNoDrops) {
    ControlConnection control(-1);
    auto session = beginLoad(control);
    ASSERT_EQ(session.size(), 16u);
    LoadEngine engine(configurationFor(session));
    engine.apply(LoadPlan::concurrent(300, 1'000, LoadTraffic::hold(0)));
    {
        testnet::InNamespace in(pc);
        engine.start();
    }
    auto held = snapshotWhen(
        engine, control, [](const LoadSnapshot& s) { return s.active == 300; }, 8s);
    ASSERT_EQ(held.active, 300) << held.lastError.value_or("");
    // One packet in twenty towards the probe's port is lost from now on.
    testnet::Namespaces::nft(far,
                             "table inet kvloss {\n"
                             "  chain input {\n"
                             "    type filter hook input priority 0; policy accept;\n"
                             "    tcp dport " +
                                 std::to_string(port) +
                                 " numgen random mod 20 == 0 drop\n"
                                 "  }\n"
                                 "}\n",
                             (folder / "loss.nft").string());
    std::this_thread::sleep_for(300ms);
    keepAlive(control);
    engine.stop();
    const auto end = engine.snapshot();
    EXPECT_EQ(end.closedByApp, 300u);
    EXPECT_EQ(end.failures.total(), 0u) << end.lastError.value_or("");
    auto stats = probeSettled(control);
    ASSERT_TRUE(stats) << last.dump();
    EXPECT_EQ((*stats)["accepted"], 300);
    EXPECT_EQ((*stats)["closedByClient"], 300);
    EXPECT_EQ((*stats)["dropped"], 0);
}

}  // namespace
}  // namespace kestrava::load
