#include <gtest/gtest.h>

#include <sys/resource.h>

#include <thread>

#include "LoadEngine/Engine/LoadEngine.hpp"
#include "ProbeServer/Server/Load/LoadTestSupport.hpp"
#include "SpeedTest/Load/LoadRun/Controller/LoadController.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using loadtesting::ControlConnection;

std::vector<std::uint8_t> sessionBytes(const SessionToken& token) {
    std::vector<std::uint8_t> out;
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token.high >> (8 * i)));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(token.low >> (8 * i)));
    return out;
}

class RampAgainstProbe : public loadtesting::ProbeFixture {
protected:
    void SetUp() override {
        ProbeFixture::SetUp();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
        ::setrlimit(RLIMIT_NOFILE, &limit);
        auto c = configuration();
        c.loadMaxConnections = 300;
        startServer(c);
    }
};

// What the load-test model does once a second, in miniature: the engine's
// deltas become a sample, the sample ticks the controller, and its level
// decisions become the engine's plan.
TEST_F(RampAgainstProbe, BreaksJustAboveTheProbesCeilingAndMarksWhileTheRampGoesOn) {
    ControlConnection control(port);
    auto token = control.hello();
    ASSERT_TRUE(token);
    control.send({{"type", "load"}, {"maxSeconds", 120}});
    ASSERT_TRUE(control.readType("ready"));

    LoadSettings settings;
    settings.connections = 200;
    settings.openPerSecond = 2000;
    settings.traffic = LoadTrafficChoice::hold;
    settings.holdCheckSeconds = 1;
    settings.rampStep = 100;
    settings.rampEverySeconds = 2;
    settings.rampLimit = 600;
    settings.stopAction = LoadStopAction::mark;
    settings.backgroundEnabled = false;

    load::LoadEngine engine(load::LoadEngineConfiguration(IPv4Address(127, 0, 0, 1), port, std::nullopt,
                                                          sessionBytes(*token), 2, 5, 5, 10));
    engine.apply(settings.plan(settings.level()));
    engine.start();
    const auto started = std::chrono::steady_clock::now();
    LoadController controller(settings, 0);
    load::LoadSnapshot previous;
    std::vector<LoadController::Decision> seen;
    std::int64_t levelAfterBreach = 0;
    // Bounded: at most 40 ticks; each level needs 2 to 6 of them.
    for (int tick = 1; tick <= 40; ++tick) {
        std::this_thread::sleep_until(started + std::chrono::seconds(tick));
        control.send({{"type", "keepalive"}});
        const auto snap = engine.snapshot();
        LoadSample sample;
        sample.t = tick;
        sample.level = controller.level;
        sample.active = snap.active;
        sample.opening = snap.opening;
        sample.attempts = static_cast<double>(snap.attempts - previous.attempts);
        sample.accepted = static_cast<double>(snap.accepted - previous.accepted);
        sample.failures = delta(snap.failures, previous.failures);
        sample.stage = LoadStage::load;
        previous = snap;
        for (const auto& d : controller.tick(sample, {})) {
            seen.push_back(d);
            if (d.type == LoadController::Decision::Type::setLevel) engine.apply(settings.plan(d.level));
        }
        if (controller.breakingPoint && controller.level > controller.breakingPoint->level) {
            levelAfterBreach = controller.level;
            break;
        }
    }
    engine.stop();

    ASSERT_TRUE(controller.breakingPoint) << "no breach within 40 s";
    EXPECT_EQ(controller.breakingPoint->level, 400);
    EXPECT_TRUE(controller.breakingPoint->cause.starts_with("falhas ao abrir ")) << controller.breakingPoint->cause;
    EXPECT_TRUE(controller.breakingPoint->cause.ends_with(" (limite do probe)")) << controller.breakingPoint->cause;
    EXPECT_EQ(levelAfterBreach, 500);  // mark: the ramp went on
    EXPECT_FALSE(controller.rampPaused);
    EXPECT_EQ(controller.maxStableLevel.value_or(0), 0);  // 2 s steps never hold 5 s
    bool signalled = false;
    for (const auto& d : seen)
        if (d.kind == LoadEvent::Kind::breach && d.text.starts_with("Sinal de problema em 400 conexões: "))
            signalled = true;
    EXPECT_TRUE(signalled);
}

}  // namespace
}  // namespace kestrava
