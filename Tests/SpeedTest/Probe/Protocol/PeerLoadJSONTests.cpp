#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"
#include "SpeedTest/Probe/Protocol/PeerLoadJSON.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace kestrava;
using namespace kestrava::load;
using json = nlohmann::json;

TEST(PeerLoadJSON, PlansComeBackEqualInBothCodings) {
    const LoadPlan plans[] = {
        LoadPlan::idle(),
        LoadPlan::churn(200, 64, 1024),
        LoadPlan::concurrent(100, 500, LoadTraffic::hold(1)),
        LoadPlan::concurrent(3, 2.5, LoadTraffic::requests(10.5, 64, 2048)),
        LoadPlan::concurrent(7, 1, LoadTraffic::stream(LoadStreamDirection::download, 0)),
        LoadPlan::concurrent(0, 0.25, LoadTraffic::stream(LoadStreamDirection::both, 4'294'967'295)),
    };
    for (const auto& plan : plans) {
        const json peer = PeerLoadJSON::plan(plan);
        SCOPED_TRACE(peer.dump());
        EXPECT_EQ(PeerLoadJSON::planFrom(json::parse(peer.dump())), plan);
        const json stored = plan;
        EXPECT_EQ(json::parse(stored.dump()).get<LoadPlan>(), plan);
    }
}

TEST(PeerLoadJSON, ReadingAPeerPlanFillsDefaultsAndRefusesTheRest) {
    auto read = [](const char* text) { return PeerLoadJSON::planFrom(json::parse(text)); };
    const auto hold = [](std::int64_t n) { return LoadPlan::concurrent(n, 1, LoadTraffic::hold(0)); };
    EXPECT_EQ(read(R"({"kind":"concurrent","openPerSecond":1,"connections":3.9,"traffic":{"kind":"hold"}})"), hold(3));
    EXPECT_EQ(read(R"({"kind":"concurrent","openPerSecond":1,"connections":-5,"traffic":{"kind":"hold"}})"), hold(0));
    EXPECT_EQ(read(R"({"kind":"concurrent","openPerSecond":1,"traffic":{"kind":"hold"}})"), hold(0));
    EXPECT_EQ(read(R"({"kind":"concurrent","openPerSecond":1,"connections":1e300,"traffic":{"kind":"hold"}})"),
              hold(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(read(R"({"kind":"idle","connections":5})"), LoadPlan::idle());
    EXPECT_EQ(read(R"({"kind":"churn","perSecond":5})"), LoadPlan::churn(5, 0, 0));
    for (const char* bad :
         {R"({"kind":"concurrent","openPerSecond":1,"traffic":{"kind":"stream"}})",
          R"({"kind":"concurrent","openPerSecond":1,"traffic":{"kind":"stream","direction":"up"}})",
          R"({"kind":"concurrent","traffic":{"kind":"hold"}})",
          R"({"kind":"concurrent","openPerSecond":1,"traffic":"hold"})",
          R"({"kind":"concurrent","openPerSecond":1,"traffic":{"kind":"burst"}})",
          R"({"kind":"concurrent","openPerSecond":1,"traffic":{"kind":"requests"}})", R"({"kind":"churn"})",
          R"({"kind":"churn","perSecond":"5"})", R"({"kind":"other"})", R"({})", R"([1])", R"("idle")"}) {
        EXPECT_FALSE(read(bad)) << bad;
    }
}

TEST(PeerLoadJSON, SnapshotsTravelAndAnEmptyBodyIsAllZero) {
    LoadSnapshot s;
    s.elapsed = 3.5;
    s.interval = 1;
    s.active = 10;
    s.accepted = 12;
    s.failures.reset = 2;
    s.responseTime = LatencySummary{5, 0.1, 0.2, 0.2, 0.3, 0.4, 0.5, 0.6};
    s.localLimit = LoadLocalLimit::ports;
    s.lastError = "Erro";
    const json message{
        {"type", "peerLoadSnapshot"}, {"engine", 2}, {"cpu", 12.5}, {"snapshot", PeerLoadJSON::snapshot(s)}};
    EXPECT_EQ(KVTPIncoming::decode(message.dump()), (KVTPIncoming::PeerLoadSnapshot{2, s, 12.5}));
    json stopped = message;
    stopped["type"] = "peerLoadStopped";
    EXPECT_EQ(KVTPIncoming::decode(stopped.dump()), (KVTPIncoming::PeerLoadStopped{2, s}));

    EXPECT_EQ(KVTPIncoming::decode(R"({"type":"peerLoadSnapshot","engine":1,"snapshot":{}})"),
              (KVTPIncoming::PeerLoadSnapshot{1, LoadSnapshot{}, std::nullopt}));
    json lacking = message;
    lacking["snapshot"]["failures"].erase("other");
    json badLimit = message;
    badLimit["snapshot"]["localLimit"] = "memory";
    for (const json& bad : {lacking, badLimit}) {
        try {
            (void)KVTPIncoming::decode(bad.dump());
            ADD_FAILURE() << bad.dump();
        } catch (const ProbeFailure& f) {
            EXPECT_EQ(f.text(), "mensagem \"peerLoadSnapshot\" com campos inválidos");
        }
    }
}
