#include "SpeedTest/Model/Live/LiveSpeedState.hpp"

#include "SpeedTest/Results/Records.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

SpeedProgress transferProgress(SpeedPhase phase, double elapsed, double mbps, double windowMbps) {
    SpeedProgress p;
    p.phase = phase;
    p.testElapsed = elapsed;
    p.mbps = mbps;
    p.windowMbps = windowMbps;
    p.bytes = 1000;
    p.connections = 4;
    return p;
}

TEST(LiveSpeedState, PhasesGoIntoCompletedOnlyWhenLeftAndDoneJoinsAtOnce) {
    LiveSpeedState s;
    s.apply(SpeedEvent::phase(SpeedPhase::latency));
    EXPECT_TRUE(s.completed.empty());
    s.apply(SpeedEvent::phase(SpeedPhase::latency));
    EXPECT_TRUE(s.completed.empty());
    s.apply(SpeedEvent::idleLatency(SpeedTestResult::IdleLatency{1, 1.2, 0.1, 50, std::nullopt}));
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, 1, 5, 5)));
    s.apply(SpeedEvent::phase(SpeedPhase::download));
    EXPECT_EQ(s.completed, (std::set<SpeedPhase>{SpeedPhase::latency}));
    // A new transfer phase zeroes the gauge and counters but keeps the curve.
    EXPECT_EQ(s.gaugeMbps, 0);
    EXPECT_EQ(s.connections, 0);
    EXPECT_EQ(s.phaseBytes, 0u);
    EXPECT_EQ(s.points.size(), 1u);
    EXPECT_TRUE(s.isTransferring());
    EXPECT_EQ(s.currentDirection(), SpeedDirection::download);
    SpeedTestResult::Transfer moved;
    moved.mbps = 5;
    s.apply(SpeedEvent::transfer(SpeedDirection::download, moved));
    s.apply(SpeedEvent::phase(SpeedPhase::upload));
    EXPECT_EQ(s.gaugeDirection, SpeedDirection::upload);
    s.apply(SpeedEvent::transfer(SpeedDirection::upload, moved));
    s.apply(SpeedEvent::phase(SpeedPhase::done));
    EXPECT_EQ(s.completed,
              (std::set<SpeedPhase>{SpeedPhase::latency, SpeedPhase::download, SpeedPhase::upload, SpeedPhase::done}));
    EXPECT_FALSE(s.isTransferring());
    EXPECT_EQ(s.currentDirection(), std::nullopt);
}

// A phase left without its measurement is not ticked: an upload that failed
// ("Upload não medido"), a ping that never answered, a UDP test without result.
TEST(LiveSpeedState, APhaseLeftWithoutItsFigureIsNotCompleted) {
    LiveSpeedState s;
    s.apply(SpeedEvent::phase(SpeedPhase::connecting));
    s.apply(SpeedEvent::phase(SpeedPhase::latency));
    s.apply(SpeedEvent::phase(SpeedPhase::download));
    SpeedTestResult::Transfer moved;
    moved.mbps = 5;
    s.apply(SpeedEvent::transfer(SpeedDirection::download, moved));
    s.apply(SpeedEvent::phase(SpeedPhase::upload));
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::upload, 2, 3, 3)));
    s.apply(SpeedEvent::warning("Upload não medido: conexão recusada"));
    s.apply(SpeedEvent::phase(SpeedPhase::udp));
    s.apply(SpeedEvent::phase(SpeedPhase::done));
    EXPECT_EQ(s.completed, (std::set<SpeedPhase>{SpeedPhase::connecting, SpeedPhase::download, SpeedPhase::done}));
}

// A reason joined after a colon continues the sentence in lower case; names
// and acronyms keep their capitals.
TEST(LiveSpeedState, WarningsContinueTheirSentenceAfterAColon) {
    LiveSpeedState s;
    s.apply(SpeedEvent::warning("Upload não medido: O servidor respondeu 500"));
    s.apply(SpeedEvent::warning("UDP computador → Probe não medido: UDP bloqueado; A porta 47474 não respondeu"));
    s.apply(SpeedEvent::warning("Download não medido: Kestrava Probe ocupado"));
    s.apply(SpeedEvent::warning("Upload não medido: Não há rota"));
    EXPECT_EQ(s.warnings, (std::vector<std::string>{
                              "Upload não medido: o servidor respondeu 500",
                              "UDP computador → Probe não medido: UDP bloqueado; a porta 47474 não respondeu",
                              "Download não medido: Kestrava Probe ocupado", "Upload não medido: não há rota"}));
}

TEST(LiveSpeedState, CurveStartsOnlyOnARealReadingAndContinuesWithZeros) {
    LiveSpeedState s;
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, 0.2, 7, 0)));
    EXPECT_TRUE(s.points.empty());
    EXPECT_EQ(s.gaugeMbps, 7);
    EXPECT_EQ(s.liveMbps.at(SpeedDirection::download), 7);
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, 0.4, 8, 9)));
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, 0.6, 8, 0)));
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_EQ(s.points[1], (ThroughputPoint{1, 0.6, 0, SpeedDirection::download}));
    // An upload does not continue the download's curve with a zero.
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::upload, 0.8, 0, 0)));
    EXPECT_EQ(s.points.size(), 2u);
    auto withLatency = transferProgress(SpeedPhase::upload, 1.0, 3, 3);
    withLatency.latencyMs = 12.5;
    s.apply(SpeedEvent::progress(withLatency));
    EXPECT_EQ(s.liveLoadedLatencyMs.at(SpeedDirection::upload), 12.5);
    EXPECT_EQ(s.points.back().direction, SpeedDirection::upload);
}

TEST(LiveSpeedState, CurveIsCappedWithDistinctIds) {
    LiveSpeedState s;
    for (int i = 0; i < 1501; ++i)
        s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, i * 0.1, 1, 1 + i)));
    ASSERT_EQ(s.points.size(), 1500u);
    EXPECT_EQ(s.points.front().mbps, 2);
    EXPECT_EQ(s.points.front().id, 1);
    s.apply(SpeedEvent::progress(transferProgress(SpeedPhase::download, 200, 1, 1)));
    std::set<int> ids;
    for (const auto& p : s.points) ids.insert(p.id);
    EXPECT_EQ(ids.size(), 1500u);
}

TEST(LiveSpeedState, ProgressOfOtherPhasesOnlyMovesTheCounters) {
    LiveSpeedState s;
    auto udp = transferProgress(SpeedPhase::udp, 3, 50, 50);
    s.apply(SpeedEvent::progress(udp));
    EXPECT_EQ(s.elapsed, 3);
    EXPECT_EQ(s.connections, 4);
    EXPECT_EQ(s.phaseBytes, 1000u);
    EXPECT_EQ(s.gaugeMbps, 0);
    EXPECT_TRUE(s.points.empty());
    EXPECT_TRUE(s.liveMbps.empty());

    SpeedProgress latency;
    latency.phase = SpeedPhase::latency;
    latency.latencyMs = 4.5;
    latency.latencySamples = 9;
    s.apply(SpeedEvent::progress(latency));
    EXPECT_EQ(s.liveLatencyMs, 4.5);
    EXPECT_EQ(s.liveLatencySamples, 9);
    latency.latencyMs.reset();
    s.apply(SpeedEvent::progress(latency));
    EXPECT_EQ(s.liveLatencyMs, std::nullopt);
    SpeedTestResult::IdleLatency idle;
    idle.ms = 2.25;
    s.apply(SpeedEvent::idleLatency(idle));
    EXPECT_EQ(s.liveLatencyMs, 2.25);
    ASSERT_TRUE(s.idle);
}

TEST(LiveSpeedState, TransfersWarningsCPUAndDiagnoses) {
    LiveSpeedState s;
    SpeedTestResult::Transfer t;
    t.mbps = 940;
    t.loadedLatencyMs = 8;
    s.apply(SpeedEvent::transfer(SpeedDirection::upload, t));
    ASSERT_TRUE(s.upload);
    EXPECT_FALSE(s.download);
    EXPECT_EQ(s.gaugeMbps, 940);
    EXPECT_EQ(s.liveMbps.at(SpeedDirection::upload), 940);
    EXPECT_EQ(s.liveLoadedLatencyMs.at(SpeedDirection::upload), 8);

    s.apply(SpeedEvent::warning("a"));
    s.apply(SpeedEvent::warning("b"));
    s.apply(SpeedEvent::warning("a"));
    EXPECT_EQ(s.warnings, (std::vector<std::string>{"a", "b"}));

    for (double v : {30.0, 80.0, 50.0}) s.apply(SpeedEvent::probeCPU(v));
    EXPECT_EQ(s.probeCPU, 50);
    EXPECT_EQ(s.probeCPUPeak, 80);

    s.apply(SpeedEvent::diagnosis({"T", "M"}));
    s.apply(SpeedEvent::diagnosis({"T", "M"}));
    s.apply(SpeedEvent::diagnosis({"T", "N"}));
    EXPECT_EQ(s.diagnoses.size(), 2u);
}

TEST(LiveSpeedState, UDPFiguresFollowTheDirectionAndTheResult) {
    LiveSpeedState s;
    s.apply(SpeedEvent::udpProgress({SpeedDirection::download, 40, 100, 1.5, 0.8}));
    EXPECT_EQ(s.udpDirection, SpeedDirection::download);
    EXPECT_EQ(s.udpLiveJitterMs, 0.8);
    // Without a jitter the previous one stays.
    s.apply(SpeedEvent::udpProgress({SpeedDirection::download, 41, 120, std::nullopt, std::nullopt}));
    EXPECT_EQ(s.udpLiveJitterMs, 0.8);
    EXPECT_EQ(s.udpLiveLossPercent, 1.5);
    EXPECT_EQ(s.udpPackets, 120);
    // A new direction clears the previous direction's figures first.
    s.apply(SpeedEvent::udpProgress({SpeedDirection::upload, 10, 5, std::nullopt, std::nullopt}));
    EXPECT_EQ(s.udpLiveJitterMs, std::nullopt);
    EXPECT_EQ(s.udpLiveLossPercent, std::nullopt);
    EXPECT_EQ(s.udpMbps, 10);

    SpeedTestResult::UDPQuality q;
    q.direction = SpeedDirection::upload;
    q.sent = 200;
    q.lost = -3;
    q.jitterMs = 0.4;
    s.apply(SpeedEvent::udpResult(q));
    ASSERT_TRUE(s.udp(SpeedDirection::upload));
    EXPECT_FALSE(s.udp(SpeedDirection::download));
    EXPECT_EQ(s.udpMbps, 10);  // no rate in the result: the live one stays
    EXPECT_EQ(s.udpLiveLossPercent, 0);
    q.sent = 0;
    q.jitterMs.reset();
    q.mbps = 9.5;
    q.direction = SpeedDirection::download;
    s.apply(SpeedEvent::udpResult(q));
    EXPECT_EQ(s.udpLiveLossPercent, std::nullopt);
    EXPECT_EQ(s.udpLiveJitterMs, std::nullopt);
    EXPECT_EQ(s.udpMbps, 9.5);
    EXPECT_EQ(s.udpDirection, SpeedDirection::upload);
    q.sent = 400;
    q.lost = 10;
    s.apply(SpeedEvent::udpResult(q));
    EXPECT_DOUBLE_EQ(*s.udpLiveLossPercent, 2.5);
}

TEST(LiveSpeedState, EndNamesFollowTheOrigin) {
    LiveSpeedState s;
    EXPECT_EQ(s.nearShort(), "computador");
    EXPECT_EQ(s.farShort(), "Probe");
    s.originName = "Sala";
    EXPECT_EQ(s.nearShort(), "origem");
    EXPECT_EQ(s.farShort(), "destino");
}

TEST(ThroughputPoint, CurveOfAStoredResult) {
    SpeedTestResult r = testing::minimalRecord();
    SpeedTestResult::Transfer down;
    down.timeline = std::vector<double>{1, 2, 3};
    down.timelineInterval = 1;
    SpeedTestResult::Transfer up;
    up.timeline = std::vector<double>{4, 5};
    up.timelineInterval = 1;
    r.download = down;
    r.upload = up;
    const auto points = ThroughputPoint::points(r);
    ASSERT_EQ(points.size(), 5u);
    const std::vector<double> seconds{0.5, 1.5, 2.5, 4.0, 5.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].id, i);
        EXPECT_DOUBLE_EQ(points[i].seconds, seconds[i]);
        EXPECT_EQ(points[i].direction, i < 3 ? SpeedDirection::download : SpeedDirection::upload);
    }
    // Without a usable download timeline the upload starts at half a second;
    // an empty timeline still moves the offset.
    r.download->timelineInterval = 0;
    EXPECT_DOUBLE_EQ(ThroughputPoint::points(r).front().seconds, 0.5);
    r.download->timeline = std::vector<double>{};
    r.download->timelineInterval = 2;
    EXPECT_DOUBLE_EQ(ThroughputPoint::points(r).front().seconds, 1.0);
}

}  // namespace
}  // namespace kestrava
