#include "SpeedTest/Model/Internet/InternetSpeedModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Engine/Internet/FakeFastService.hpp"
#include "SpeedTest/Engine/Internet/FastServerDirectory.hpp"
#include "SpeedTest/HTTP/TestTLS.hpp"
#include "SpeedTest/Model/Live/MainLoop.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <net/if.h>

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
using P = InternetSpeedModel::Property;

// The test authority must be in place before any TLS context exists.
[[maybe_unused]] const auto& certificates = testing::TestCertificates::shared();

NetworkContext loopback() {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = ::if_nametoindex("lo");
    context.displayName = "Loopback";
    return context;
}

// Phases of a second or two.
FastSpeedEngine::Configuration shortened() {
    auto c = FastSpeedEngine::Configuration::standard();
    c.stopper = StableDeltaStopper{1, 3, 50, 3};
    c.minDuration = 0.5;
    c.unloadedMinSeconds = 0.5;
    c.unloadedMinSamples = 10;
    c.unloadedMaxSeconds = 3;
    c.loadedProbeInterval = 0.2;
    c.maxPayloadBytes = 2 << 20;
    return c;
}

class InternetModelTest : public ::testing::Test {
protected:
    void SetUp() override { FastServerDirectory::clearCachedTokens(); }
    void TearDown() override { FastServerDirectory::clearCachedTokens(); }

    std::unique_ptr<InternetSpeedModel> makeModel(FastServiceSettings service) {
        auto m = std::make_unique<InternetSpeedModel>(*history, main,
                                                      InternetSpeedModel::Environment{shortened(), std::move(service)});
        settle();
        return m;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            history->waitForFileWork();
            main.drain();
        }
    }
    std::size_t stored(SpeedTestKind kind) {
        settle();
        return std::count_if(history->results().begin(), history->results().end(),
                             [&](const SpeedTestResult& r) { return r.kind() == kind; });
    }

    testing::TempFolder folder;
    QueueExecutor main;
    std::unique_ptr<SpeedHistory> history =
        std::make_unique<SpeedHistory>(folder.path(), "history.json", "archive.json", main);
};

TEST_F(InternetModelTest, ARunFollowsTheEngineLiveAndStoresItsResultOnce) {
    testing::FakeFastService service;
    auto m = makeModel(service.settings());
    int liveChanges = 0, runningChanges = 0;
    m->observe(P::live, [&] { ++liveChanges; });
    m->observe(P::isRunning, [&] { ++runningChanges; });
    std::vector<SpeedPhase> phasesSeen;
    m->observe(P::live, [&] {
        if (m->phase() && (phasesSeen.empty() || phasesSeen.back() != *m->phase())) phasesSeen.push_back(*m->phase());
    });

    m->start(loopback());
    EXPECT_TRUE(m->isRunning());
    EXPECT_EQ(m->phase(), SpeedPhase::connecting);
    ASSERT_TRUE(runUntil(
        main, [&] { return m->live().phase == SpeedPhase::download; }, 30s))
        << m->isRunning() << m->errorMessage().value_or("-") << m->live().status;
    // A second start while running changes nothing.
    const auto pointsNow = m->live().points.size();
    m->start(loopback());
    EXPECT_GE(m->live().points.size(), pointsNow);
    EXPECT_EQ(m->live().phase, SpeedPhase::download);
    ASSERT_TRUE(runUntil(
        main, [&] { return !m->isRunning(); }, 60s));

    ASSERT_TRUE(m->lastResult()) << m->errorMessage().value_or("");
    EXPECT_FALSE(m->lastResultIsFromHistory());
    EXPECT_FALSE(m->errorMessage());
    EXPECT_FALSE(m->wasCancelled());
    EXPECT_EQ(m->live().phase, SpeedPhase::done);
    EXPECT_FALSE(m->phase()) << "none once the test ended";
    EXPECT_TRUE(m->live().completed.count(SpeedPhase::upload));
    EXPECT_TRUE(m->live().download && m->live().upload);
    EXPECT_TRUE(m->live().internet);
    EXPECT_FALSE(m->live().points.empty());
    EXPECT_EQ(phasesSeen, (std::vector<SpeedPhase>{SpeedPhase::connecting, SpeedPhase::latency, SpeedPhase::download,
                                                   SpeedPhase::upload, SpeedPhase::done}));
    EXPECT_GT(liveChanges, 10);
    EXPECT_EQ(runningChanges, 2);
    EXPECT_TRUE(m->summaryText());
    EXPECT_EQ(stored(SpeedTestKind::internet), 1u);
    EXPECT_EQ(history->results().front().id(), m->lastResult()->id());

    // A fresh model shows it from the history.
    auto n = makeModel(service.settings());
    ASSERT_TRUE(n->lastResult());
    EXPECT_EQ(n->lastResult()->id(), m->lastResult()->id());
    EXPECT_TRUE(n->lastResultIsFromHistory());
}

TEST_F(InternetModelTest, ACancelIsNoErrorAndLeavesNoHistoryEntry) {
    testing::FakeFastService service;
    history->add(testing::minimalRecord(9, SpeedTestKind::internet));
    auto m = makeModel(service.settings());
    ASSERT_TRUE(m->lastResultIsFromHistory());
    m->cancel();  // nothing running: nothing happens
    EXPECT_FALSE(m->wasCancelled());

    m->start(loopback());
    ASSERT_TRUE(runUntil(
        main, [&] { return m->live().phase == SpeedPhase::download; }, 30s))
        << m->isRunning() << m->errorMessage().value_or("-") << m->live().status;
    m->cancel();
    ASSERT_TRUE(runUntil(
        main, [&] { return !m->isRunning(); }, 30s));
    EXPECT_TRUE(m->wasCancelled());
    EXPECT_FALSE(m->errorMessage());
    EXPECT_FALSE(m->live().phase);
    EXPECT_TRUE(m->live().internet) << "the other live figures stay";
    EXPECT_EQ(m->lastResult()->id(), testing::sampleId(9)) << "the previous result stays";
    EXPECT_EQ(stored(SpeedTestKind::internet), 1u);

    // A failing start clears the cancellation and shows the engine's text.
    const FastServiceSettings gone = testing::FakeFastService().settings();
    auto failing = makeModel(gone);
    failing->start(loopback());
    ASSERT_TRUE(runUntil(
        main, [&] { return !failing->isRunning(); }, 30s));
    ASSERT_TRUE(failing->errorMessage());
    EXPECT_TRUE(failing->errorMessage()->starts_with("Não foi possível falar com o Fast.com"))
        << *failing->errorMessage();
    EXPECT_FALSE(failing->wasCancelled());
    EXPECT_EQ(stored(SpeedTestKind::internet), 1u);
}

TEST_F(InternetModelTest, AModelReleasedMidRunGetsNothingAndWritesNoHistory) {
    testing::FakeFastService service;
    auto m = makeModel(service.settings());
    m->start(loopback());
    ASSERT_TRUE(runUntil(
        main, [&] { return m->live().phase == SpeedPhase::latency; }, 30s));
    m.reset();
    // The runner went with the model: its engine was cancelled and has ended,
    // and what it posted on the way out finds nobody.
    main.drain();
    EXPECT_EQ(stored(SpeedTestKind::internet), 0u);
}

}  // namespace
}  // namespace kestrava::test
