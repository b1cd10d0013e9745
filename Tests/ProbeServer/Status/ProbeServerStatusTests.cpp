#include "ProbeServer/Status/ProbeServerStatus.hpp"

#include "TestRecords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrava {
namespace {

using testing::tcpRecord;

std::vector<double> dates(const std::vector<ProbeTestRecord>& records) {
    std::vector<double> out;
    for (const auto& r : records) out.push_back(ReferenceDate::seconds(r.date));
    return out;
}

ProbeServerStatus withRecords(const std::vector<std::pair<std::string, double>>& peersAndDates) {
    ProbeServerStatus status;
    for (const auto& [peer, at] : peersAndDates) status.append(tcpRecord(ProbeTestKind::tcpDownload, peer, at));
    return status;
}

TEST(ProbeServerStatus, StartsStoppedOnTheDefaultPort) {
    ProbeServerStatus status;
    EXPECT_FALSE(status.isListening);
    EXPECT_EQ(status.port, 47474);
    EXPECT_FALSE(status.live || status.load || status.last || status.lastRefusalAt);
    EXPECT_TRUE(status.recent.empty());
    EXPECT_EQ(status.sessions + status.testsCompleted, 0);
    EXPECT_EQ(ProbeServerStatus::recentLimit, 8u);
}

TEST(ProbeServerStatus, AppendKeepsTheEightNewest) {
    ProbeServerStatus status;
    for (int i = 1; i <= 9; ++i) status.append(tcpRecord(ProbeTestKind::tcpDownload, "10.0.0.1", i));
    ASSERT_EQ(status.recent.size(), 8u);
    EXPECT_EQ(dates(status.recent), (std::vector<double>{2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ReferenceDate::seconds(status.last->date), 9);
    EXPECT_EQ(status.testsCompleted, 0);
}

TEST(ProbeServerStatus, LastRound) {
    const std::string a = "192.168.0.10", b = "192.168.0.11";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, double>> records;
        std::vector<double> round;
    };
    const Case cases[] = {
        {"gaps of 100 and 119 s", {{a, 0}, {a, 100}, {a, 219}}, {0, 100, 219}},
        {"a gap of 130 s ends it", {{a, 0}, {a, 130}, {a, 200}}, {130, 200}},
        {"a gap of exactly 120 s ends it", {{a, 0}, {a, 100}, {a, 220}}, {220}},
        {"seven 10 s apart give the five newest",
         {{a, 0}, {a, 10}, {a, 20}, {a, 30}, {a, 40}, {a, 50}, {a, 60}},
         {20, 30, 40, 50, 60}},
        {"another peer ends it", {{a, 0}, {b, 5}, {a, 10}, {a, 20}}, {10, 20}},
        {"a clock set back is taken", {{a, 50}, {a, 10}}, {50, 10}},
        {"one record", {{b, 7}}, {7}},
    };
    for (const Case& c : cases) EXPECT_EQ(dates(withRecords(c.records).lastRound()), c.round) << c.what;

    ProbeServerStatus empty;
    EXPECT_TRUE(empty.lastRound().empty());
    ProbeServerStatus lastOnly;
    lastOnly.last = tcpRecord();
    EXPECT_EQ(lastOnly.lastRound(), std::vector<ProbeTestRecord>{*lastOnly.last});
}

TEST(ProbeServerStatus, EqualityLooksAtEveryField) {
    ProbeServerStatus a = withRecords({{"10.0.0.1", 1}});
    ProbeServerStatus b = a;
    EXPECT_EQ(a, b);
    b.recent[0].load = ProbeLoadSummary{};
    EXPECT_NE(a, b);
    b = a;
    b.lastRefusalAt = std::chrono::system_clock::now();
    EXPECT_NE(a, b);
    b = a;
    b.live = ProbeLiveTest{};
    EXPECT_NE(a, b);
    a.live = ProbeLiveTest{};
    EXPECT_EQ(a, b);
    a.live->cpu = 12;
    EXPECT_NE(a, b);
}

TEST(ProbeLiveTest, ProgressAndHeadline) {
    ProbeLiveTest t;
    t.rxMbps = 10;
    t.txMbps = 30;
    const std::pair<ProbeTestKind, double> headlines[] = {
        {ProbeTestKind::tcpUpload, 10},  {ProbeTestKind::udpUpload, 10}, {ProbeTestKind::tcpBidir, 40},
        {ProbeTestKind::load, 40},       {ProbeTestKind::peer, 0},       {ProbeTestKind::tcpDownload, 30},
        {ProbeTestKind::udpDownload, 30}};
    for (auto [kind, value] : headlines) {
        t.kind = kind;
        EXPECT_EQ(t.headlineMbps(), value) << rawValue(kind);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::tuple<double, double, double> progress[] = {{0, 5, 0},   {10, 5, 0.5}, {10, 12, 1}, {10, 10, 1},
                                                           {10, -1, 0}, {10, nan, 0}, {nan, 3, 0}, {-10, 3, 0}};
    for (auto [duration, elapsed, expected] : progress) {
        t.duration = duration;
        t.elapsed = elapsed;
        EXPECT_EQ(t.progress(), expected) << duration << " " << elapsed;
        ProbeLiveLoad l;
        l.maxSeconds = duration;
        l.elapsed = elapsed;
        EXPECT_EQ(l.timeProgress(), expected) << duration << " " << elapsed;
    }
    EXPECT_EQ(rawValue(ProbeLiveTest::Stage::finishing), "finishing");
    EXPECT_EQ(rawValue(ProbeLiveLoad::Stage::running), "running");
}

}  // namespace
}  // namespace kestrava
