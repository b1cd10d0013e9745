#include <gtest/gtest.h>

#include "SpeedTest/Load/LoadRun/Controller/LoadController.hpp"

namespace kestrava {
namespace {

using Decision = LoadController::Decision;
using Kind = LoadEvent::Kind;

LoadSettings settingsWith(LoadStopAction action, std::int64_t level = 100) {
    LoadSettings s;
    s.connections = level;
    s.rampStep = 100;
    s.rampEverySeconds = 10;
    s.rampLimit = 2000;
    s.stopAction = action;
    return s;
}

// A second at `level` with its connections open and the given opening failures.
LoadSample second(double t, std::int64_t active, double attempts = 0, std::uint64_t refused = 0) {
    LoadSample s;
    s.t = t;
    s.level = active;
    s.active = active;
    s.attempts = attempts;
    s.failures.refused = refused;
    return s;
}

std::vector<Decision> events(const std::vector<Decision>& ds) {
    std::vector<Decision> out;
    for (const auto& d : ds)
        if (d.type == Decision::Type::event) out.push_back(d);
    return out;
}

TEST(LoadControllerPercentile, NearestRank) {
    EXPECT_FALSE(LoadController::percentile({}, 50));
    EXPECT_EQ(LoadController::percentile({5, 1, 3}, 50), 3);
    EXPECT_EQ(LoadController::percentile({1, 2, 3, 4}, 95), 4);
    EXPECT_EQ(LoadController::percentile({7}, 0), 7);
    EXPECT_EQ(LoadController::percentile({1, 2, 3, 4}, 50), 2);
}

TEST(LoadControllerBreach, OpeningFailureThresholds) {
    struct Case {
        double attemptsEach;
        std::uint64_t refusedFirst;
        std::size_t samples;
        bool breach;
    };
    // 5 samples: 19 attempts in all never; 25 with 1 refused is 4 %; exactly 2 % is not above.
    const std::vector<Case> cases{{3.8, 19, 5, false}, {5, 1, 5, true}, {10, 1, 5, false}, {100, 50, 2, false}};
    for (const auto& c : cases) {
        LoadController lc(settingsWith(LoadStopAction::mark, 1000), 0);
        for (std::size_t i = 0; i < c.samples; ++i)
            lc.window.push_back(second(static_cast<double>(i), 1000, c.attemptsEach, i == 0 ? c.refusedFirst : 0));
        lc.echoWindow.resize(lc.window.size());
        EXPECT_EQ(lc.breachCause().has_value(), c.breach) << c.attemptsEach << " " << c.refusedFirst;
    }
    LoadController lc(settingsWith(LoadStopAction::mark, 1000), 0);
    for (int i = 0; i < 5; ++i) lc.window.push_back(second(i, 1000, 5, i == 0 ? 1 : 0));
    EXPECT_EQ(lc.breachCause(), "falhas ao abrir 4,0% (conexão recusada)");

    // A capped firewall: every opening times out, the time-outs of the
    // seconds before the window arriving in it; the share stops at all of them.
    LoadController capped(settingsWith(LoadStopAction::mark, 6000), 0);
    for (int i = 0; i < 5; ++i) {
        LoadSample s = second(i, 3483, 500);
        s.failures.connectTimeout = i == 4 ? 503 : 500;
        capped.window.push_back(s);
    }
    EXPECT_EQ(capped.breachCause(), "falhas ao abrir 100,0% (tempo esgotado ao conectar)");
    // Half of what ended failed, whatever the attempts of the window.
    for (auto& s : capped.window) {
        s.attempts = 100;
        s.accepted = 500;
    }
    EXPECT_EQ(capped.breachCause(), "falhas ao abrir 50,0% (tempo esgotado ao conectar)");
}

TEST(LoadControllerBreach, OtherConditions) {
    LoadController lc(settingsWith(LoadStopAction::mark, 100), 0);
    for (int i = 0; i < 3; ++i) {
        auto s = second(i, 100);
        s.echoSent = 10;
        s.echoLost = 5;
        s.failures.stalled = i == 2 ? 9 : 0;
        s.failures.reset = i == 2 ? 3 : 0;
        lc.window.push_back(s);
    }
    lc.echoWindow = {{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 500}};
    EXPECT_EQ(lc.breachCause(), "12,0% das conexões abertas caíram (travada (sem resposta))");
    for (auto& s : lc.window) s.failures = {};
    EXPECT_EQ(lc.breachCause(), "perda de 50,0% no eco UDP");
    lc.networkFilled = true;
    EXPECT_EQ(lc.breachCause(), "latência da rede (p95) 500 ms");
    lc.referenceLatencyMs = 2;
    EXPECT_EQ(lc.breachCause(), "latência da rede (p95) 500 ms (referência 2,0 ms)");
    lc.settings.latencyMs = 600;
    EXPECT_FALSE(lc.breachCause());
    lc.responseReferenceMs = 10;
    lc.settings.latencyMs = 50;
    lc.echoWindow = {{}, {}, {}};
    for (auto& s : lc.window) s.responseMs = load::LatencySummary{10, 1, 1, 1, 1, 80, 90, 99};
    EXPECT_EQ(lc.breachCause(), "tempo de resposta (p95) 80 ms (referência 10 ms)");
}

TEST(LoadControllerHold, GoesBackAndHolds) {
    struct Case {
        std::int64_t level;
        std::optional<std::int64_t> stable;
        std::optional<std::int64_t> back;  // none: no move
    };
    for (const auto& c : std::vector<Case>{{100, std::nullopt, 0}, {1000, 800, 800}, {1000, 1000, std::nullopt}}) {
        LoadController lc(settingsWith(LoadStopAction::hold, c.level), 0);
        lc.maxStableLevel = c.stable;
        std::vector<Decision> ds;
        for (int i = 1; i <= 3; ++i) ds = lc.tick(second(i, c.level, 100, 50), {});
        ASSERT_FALSE(ds.empty());
        EXPECT_EQ(ds[0].kind, Kind::breach);
        EXPECT_TRUE(lc.rampPaused);
        ASSERT_TRUE(lc.breakingPoint);
        EXPECT_EQ(lc.breakingPoint->level, c.level);
        if (c.back) {
            ASSERT_EQ(ds.size(), 2u);
            EXPECT_EQ(ds[1], Decision::setLevel(*c.back));
            EXPECT_EQ(lc.level, *c.back);
        } else {
            EXPECT_EQ(ds.size(), 1u);
        }
    }
    LoadController lc(settingsWith(LoadStopAction::hold, 100), 0);
    std::vector<Decision> ds;
    for (int i = 1; i <= 3; ++i) ds = lc.tick(second(i, 100, 100, 50), {});
    EXPECT_EQ(ds[0].text,
              "Ponto de ruptura em 100 conexões: falhas ao abrir 50,0% (conexão recusada). Voltando para 0 conexões e "
              "segurando a rampa.");
}

TEST(LoadControllerStop, BreachThenStop) {
    LoadController lc(settingsWith(LoadStopAction::stop, 1000), 0);
    std::vector<Decision> ds;
    for (int i = 1; i <= 3; ++i) ds = lc.tick(second(i, 1000, 100, 50), {});
    EXPECT_EQ(ds, (std::vector<Decision>{
                      Decision::event(Kind::breach,
                                      "Ponto de ruptura em 1.000 conexões: falhas ao abrir 50,0% (conexão recusada). "
                                      "Parando."),
                      Decision::stop()}));
}

TEST(LoadControllerMark, SignalThenWarningsAtMostEvery15sWhileTheRampGoesOn) {
    auto s = settingsWith(LoadStopAction::mark, 100);
    s.rampEverySeconds = 100;  // the ramp stays at this level for the test
    LoadController lc(s, 0);
    std::vector<std::vector<Decision>> all;
    for (int i = 1; i <= 20; ++i) all.push_back(events(lc.tick(second(i, 100, 100, 50), {})));
    ASSERT_EQ(all[2].size(), 1u);
    EXPECT_EQ(all[2][0].kind, Kind::breach);
    EXPECT_TRUE(all[2][0].text.starts_with("Sinal de problema em 100 conexões: "));
    EXPECT_TRUE(
        all[2][0].text.ends_with(". Seguindo até você parar; ao parar, o caminho da carga confirma ou descarta."));
    ASSERT_EQ(all[3].size(), 1u);  // at once: no warning given before
    EXPECT_EQ(all[3][0].kind, Kind::warning);
    EXPECT_EQ(all[3][0].text, "Ainda com problema em 100 conexões: falhas ao abrir 50,0% (conexão recusada).");
    for (int i = 4; i < 18; ++i) EXPECT_TRUE(all[i].empty()) << i;
    ASSERT_EQ(all[18].size(), 1u);  // t = 19, 15 s after t = 4
    EXPECT_FALSE(lc.rampPaused);

    // The ramp keeps stepping after a mark.
    LoadController ramp(settingsWith(LoadStopAction::mark, 100), 0);
    std::vector<Decision> last;
    for (int i = 1; i <= 30 && ramp.level == 100; ++i) last = ramp.tick(second(i, 50, 100, 50), {});
    EXPECT_EQ(ramp.level, 200);
    EXPECT_EQ(last.back(), Decision::event(Kind::step, "Rampa: 200 conexões."));
    EXPECT_EQ(ramp.breakingPoint->level, 100);
}

TEST(LoadControllerRamp, StepsStableAndLimit) {
    // Achieved: the step at the first tick with 10 s held; not achieved: at 30 s.
    for (auto [active, stepAt] : std::vector<std::pair<std::int64_t, int>>{{100, 10}, {97, 30}}) {
        LoadController lc(settingsWith(LoadStopAction::hold, 100), 0);
        int steppedAt = -1;
        for (int i = 1; i <= 40 && steppedAt < 0; ++i)
            for (const auto& d : lc.tick(second(i, active), {}))
                if (d.type == Decision::Type::setLevel) steppedAt = i;
        EXPECT_EQ(steppedAt, stepAt) << active;
    }
    // Every 2 s: stable still needs 5 s at a level, the ramp steps after 2 s.
    auto s = settingsWith(LoadStopAction::hold, 100);
    s.rampEverySeconds = 2;
    s.rampLimit = 300;
    LoadController lc(s, 0);
    EXPECT_EQ(lc.tick(second(1, 100), {}), std::vector<Decision>{});
    EXPECT_EQ(lc.tick(second(2, 100), {}),
              (std::vector<Decision>{Decision::setLevel(200), Decision::event(Kind::step, "Rampa: 200 conexões.")}));
    lc.tick(second(3, 200), {});
    lc.tick(second(4, 200), {});  // up to 300, the limit
    EXPECT_EQ(lc.level, 300);
    EXPECT_FALSE(lc.maxStableLevel);
    std::vector<Decision> all;
    for (int i = 5; i <= 10; ++i)
        for (auto& d : lc.tick(second(i, 300), {})) all.push_back(d);
    EXPECT_EQ(all,
              (std::vector<Decision>{Decision::event(Kind::info, "A rampa chegou ao limite (300 conexões); mantendo."),
                                     Decision::event(Kind::stable, "300 conexões sustentadas sem falhas.")}));
    // Below the limit and back up: announced again.
    lc.moveTo(200, 10);
    EXPECT_TRUE(lc.tick(second(11, 200), {}).empty());
    EXPECT_EQ(lc.tick(second(12, 200), {}).front(), Decision::setLevel(300));
    all = lc.tick(second(13, 300), {});
    EXPECT_EQ(
        all,
        (std::vector<Decision>{Decision::event(Kind::info, "A rampa chegou ao limite (300 conexões); mantendo.")}));
    EXPECT_EQ(lc.peakLevel, 300);
}

TEST(LoadControllerRamp, ChurnLevelsAndResponseReference) {
    auto s = settingsWith(LoadStopAction::hold, 100);
    s.mode = LoadModeChoice::churn;
    s.churnPerSecond = 1000;
    LoadController lc(s, 0);
    EXPECT_EQ(lc.levelText(1000), "1.000 conexões/s");
    for (int i = 1; i <= 5; ++i) {
        auto sample = second(i, 0, 900);
        sample.responseMs = load::LatencySummary{10, 1, 1, 1, 1, static_cast<double>(10 * i), 1, 1};
        lc.tick(sample, {});
    }
    EXPECT_EQ(lc.responseReferenceMs, 30);
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// One second of the table below: connections open, still opening, attempts
// and connect time-outs seen in it.
struct Second {
    double t;
    std::int64_t active;
    std::int64_t opening;
    double attempts;
    std::uint64_t timeouts = 0;
};

// Sequences of seconds through the ramp: a level counts as sustained only
// with nothing still opening and after the connect time-out, and time-outs
// that arrive after a move are charged to the level whose openings they were.
TEST(LoadControllerOpenings, PendingOpeningsAndLateTimeouts) {
    struct Case {
        const char* name;
        LoadModeChoice mode;
        LoadStopAction action;
        std::int64_t start;
        std::vector<Second> seconds;
        std::optional<std::int64_t> stable;
        std::optional<std::int64_t> breakingAt;
        std::vector<double> stableEventsAt;
        bool stops = false;
        std::int64_t endLevel = 0;
        std::int64_t every = 5;
        std::int64_t limit = 4'000;
    };
    // 3,500 with 22 SYNs pending in every second; the step to 4,000 at 5 s; the
    // time-outs of those 22 arrive at 10 s, while 4,000 has seen 500 openings.
    std::vector<Second> pendingThenTimeouts;
    pendingThenTimeouts.push_back({1, 3'478, 22, 522});
    for (double t = 2; t <= 5; ++t) pendingThenTimeouts.push_back({t, 3'478, 22, 0});
    pendingThenTimeouts.push_back({6, 3'978, 22, 500});
    for (double t = 7; t <= 9; ++t) pendingThenTimeouts.push_back({t, 3'978, 22, 0});
    pendingThenTimeouts.push_back({10, 3'978, 0, 0, 22});
    // 3,000 clean, then 3,500 with 22 pending at every second, stopped one second into 4,000.
    std::vector<Second> stoppedIntoAStep;
    for (double t = 1; t <= 5; ++t) stoppedIntoAStep.push_back({t, 3'000, 0, t == 1 ? 3'000.0 : 0.0});
    for (double t = 6; t <= 10; ++t) stoppedIntoAStep.push_back({t, 3'478, 22, t == 6 ? 522.0 : 0.0});
    stoppedIntoAStep.push_back({11, 3'900, 100, 500});
    // Churn always has openings in flight: sustained one second past the time-out.
    std::vector<Second> churn;
    for (double t = 1; t <= 7; ++t) churn.push_back({t, 3, 5, 50});
    // Nothing pending: sustained at 5 s as before.
    std::vector<Second> settled;
    for (double t = 1; t <= 5; ++t) settled.push_back({t, 3'500, 0, t == 1 ? 3'500.0 : 0.0});
    // The late time-outs are few against the left level's openings: charged
    // there, under the threshold, and no false breach at the next level
    // (12 of its 500 openings would be 2.4 %).
    std::vector<Second> fewLate;
    fewLate.push_back({1, 3'488, 12, 3'500});
    for (double t = 2; t <= 5; ++t) fewLate.push_back({t, 3'488, 12, 0});
    fewLate.push_back({6, 3'988, 12, 500});
    for (double t = 7; t <= 9; ++t) fewLate.push_back({t, 3'988, 12, 0});
    fewLate.push_back({10, 3'988, 0, 0, 12});

    // Steps every 2 s while 22 stay pending: 3,500's time-outs arrive at
    // 4,500, after 4,000 had its own 22 in flight; 3,500 had only two seconds.
    const std::vector<Second> quickSteps{{1, 3'478, 22, 522}, {2, 3'478, 22, 0},   {3, 3'956, 44, 522},
                                         {4, 3'956, 44, 0},   {5, 4'434, 66, 522}, {6, 4'434, 44, 0, 22}};

    const std::vector<Case> cases{
        {"quick steps",
         LoadModeChoice::concurrent,
         LoadStopAction::stop,
         3'500,
         quickSteps,
         std::nullopt,
         3'500,
         {},
         true,
         4'500,
         2,
         6'000},
        {"pending, then time-outs, stop",
         LoadModeChoice::concurrent,
         LoadStopAction::stop,
         3'500,
         pendingThenTimeouts,
         std::nullopt,
         3'500,
         {},
         true,
         4'000},
        {"pending, then time-outs, hold",
         LoadModeChoice::concurrent,
         LoadStopAction::hold,
         3'500,
         pendingThenTimeouts,
         std::nullopt,
         3'500,
         {},
         false,
         3'000},
        {"pending, then time-outs, mark",
         LoadModeChoice::concurrent,
         LoadStopAction::mark,
         3'500,
         pendingThenTimeouts,
         4'000,
         3'500,
         {10},
         false,
         4'000},
        {"stopped one second into a step",
         LoadModeChoice::concurrent,
         LoadStopAction::stop,
         3'000,
         stoppedIntoAStep,
         3'000,
         std::nullopt,
         {5},
         false,
         4'000},
        {"churn", LoadModeChoice::churn, LoadStopAction::stop, 50, churn, 50, std::nullopt, {6}, false, 50},
        {"settled",
         LoadModeChoice::concurrent,
         LoadStopAction::stop,
         3'500,
         settled,
         3'500,
         std::nullopt,
         {5},
         false,
         4'000},
        {"few late time-outs",
         LoadModeChoice::concurrent,
         LoadStopAction::stop,
         3'500,
         fewLate,
         4'000,
         std::nullopt,
         {10},
         false,
         4'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadSettings s;
        s.mode = c.mode;
        s.connections = c.start;
        s.churnPerSecond = c.start;
        s.rampStep = 500;
        s.churnRampStep = 50;
        s.rampEverySeconds = c.every;
        s.rampLimit = c.limit;
        s.churnRampLimit = 50;
        s.failurePercent = 2;
        s.stopOnLatency = false;
        s.stopAction = c.action;
        LoadController lc(s, 0);
        std::vector<double> stableAt;
        bool stopped = false;
        for (const auto& second : c.seconds) {
            LoadSample sample;
            sample.t = second.t;
            sample.level = lc.level;
            sample.active = second.active;
            sample.opening = second.opening;
            sample.attempts = second.attempts;
            sample.failures.connectTimeout = second.timeouts;
            for (const auto& d : lc.tick(sample, {})) {
                if (d.type == Decision::Type::stop) stopped = true;
                if (d.type == Decision::Type::event && d.kind == Kind::stable) stableAt.push_back(second.t);
            }
            if (stopped) break;
        }
        EXPECT_EQ(lc.maxStableLevel, c.stable);
        EXPECT_EQ(lc.breakingPoint ? std::optional(lc.breakingPoint->level) : std::nullopt, c.breakingAt);
        EXPECT_EQ(stableAt, c.stableEventsAt);
        EXPECT_EQ(stopped, c.stops);
        EXPECT_EQ(lc.level, c.endLevel);
    }
}

// The breach of the level left behind is worded with that level, and the
// level the ramp went on to is not blamed.
TEST(LoadControllerOpenings, ALateBreachNamesTheLevelWhoseOpeningsFailed) {
    LoadSettings s = settingsWith(LoadStopAction::stop, 3'500);
    s.rampStep = 500;
    s.rampEverySeconds = 5;
    s.rampLimit = 4'500;
    s.stopOnLatency = false;
    LoadController lc(s, 0);
    auto at = [&](double t, std::int64_t active, std::int64_t opening, double attempts, std::uint64_t timeouts = 0) {
        LoadSample sample = second(t, active, attempts);
        sample.opening = opening;
        sample.failures.connectTimeout = timeouts;
        return lc.tick(sample, {});
    };
    at(1, 3'478, 22, 522);
    for (double t = 2; t <= 4; ++t) at(t, 3'478, 22, 0);
    EXPECT_EQ(events(at(5, 3'478, 22, 0)),
              (std::vector<Decision>{Decision::event(Kind::step, "Rampa: 4.000 conexões.")}));
    for (double t = 6; t <= 9; ++t) EXPECT_TRUE(at(t, 3'978, 22, t == 6 ? 500 : 0).empty());
    const auto decisions = at(10, 3'978, 0, 0, 22);
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[0].text,
              "Ponto de ruptura em 3.500 conexões: falhas ao abrir 4,2% (tempo esgotado ao conectar). Parando.");
    EXPECT_EQ(decisions[1], Decision::stop());
    ASSERT_TRUE(lc.breakingPoint);
    EXPECT_EQ(lc.breakingPoint->level, 3'500);
    EXPECT_DOUBLE_EQ(lc.breakingPoint->t, 10);
}

}  // namespace
}  // namespace kestrava
