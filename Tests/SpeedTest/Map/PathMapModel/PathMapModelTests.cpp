#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Map/PathMapModel/PathMapModel.hpp"
#include "SpeedTest/Map/PathMapper/PathMapPause.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace std::chrono_literals;

namespace kestrava::testing {
namespace {

DiscoveredProbe probe(std::uint8_t last) {
    DiscoveredProbe p;
    p.address = IPv4Address(10, 1, 0, last);
    p.name = "Probe " + std::to_string(last);
    p.tcpPort = 47474;
    return p;
}

PathMap mapNamed(const std::string& title) {
    PathMap m;
    m.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'767'000'000));
    PathMap::Node n;
    n.kind = PathMap::NodeKind::probe;
    n.title = title;
    m.nodes = {n};
    return m;
}

// A measurement the test answers by hand: each run waits for its outcome.
class Scripted {
public:
    PathMapModel::Measure measure() {
        return [this](const DiscoveredProbe& p, const NetworkContext&, const std::optional<DiscoveredProbe>& origin,
                      const PathMapEnvironment&, std::stop_token stop) -> PathMap {
            std::unique_lock lock(mutex_);
            ++calls_;
            targets_.push_back(p.address);
            origins_.push_back(origin ? std::optional(origin->address) : std::nullopt);
            changed_.notify_all();
            if (!changed_.wait(lock, stop, [&] { return outcome_.has_value(); })) throw ProbeCancelled();
            auto outcome = std::move(*outcome_);
            outcome_.reset();
            if (outcome.error) std::rethrow_exception(outcome.error);
            return outcome.map;
        };
    }
    void succeed(PathMap map) { answer({std::move(map), nullptr}); }
    void answerWith(std::exception_ptr error) { answer({{}, std::move(error)}); }
    template <class E>
    void fail(E error) {
        answer({{}, std::make_exception_ptr(std::move(error))});
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::optional<IPv4Address>> origins() {
        std::lock_guard lock(mutex_);
        return origins_;
    }

private:
    struct Outcome {
        PathMap map;
        std::exception_ptr error;
    };
    void answer(Outcome outcome) {
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<Outcome> outcome_;
    int calls_ = 0;
    std::vector<IPv4Address> targets_;
    std::vector<std::optional<IPv4Address>> origins_;
};

class PathMapModelTest : public ::testing::Test {
protected:
    PathMapModelTest() : model(main, script.measure()) {
        for (std::size_t i = 0; i < PathMapModel::propertyCount; ++i)
            model.observe(static_cast<PathMapModel::Property>(i), [this, i] { ++notified[i]; });
    }
    int count(PathMapModel::Property p) const { return notified[static_cast<std::size_t>(p)]; }

    // Serves the main queue until the run has ended.
    void waitForEnd() {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (model.isRunning() && std::chrono::steady_clock::now() < limit) {
            main.drain();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_FALSE(model.isRunning());
    }
    void mapOnce(PathMap map) {
        model.run(probe(3), context);
        script.succeed(std::move(map));
        waitForEnd();
    }

    QueueExecutor main;
    Scripted script;
    NetworkContext context;
    PathMapModel model;
    std::array<int, PathMapModel::propertyCount> notified{};
};

TEST_F(PathMapModelTest, ARunWhileRunningChangesNothingEvenWithAnotherProbeOrOrigin) {
    model.run(probe(3), context);
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(count(PathMapModel::Property::isRunning), 1);
    model.run(probe(4), context, probe(5));
    script.succeed(mapNamed("a"));
    waitForEnd();
    EXPECT_EQ(script.calls(), 1);
    EXPECT_EQ(script.origins(), (std::vector<std::optional<IPv4Address>>{std::nullopt}));
    EXPECT_EQ(count(PathMapModel::Property::isRunning), 2);
    EXPECT_EQ(model.map()->nodes.front().title, "a");
}

TEST_F(PathMapModelTest, AFailureKeepsTheEarlierMapAndTheNextSuccessReplacesIt) {
    mapOnce(mapNamed("first"));
    model.run(probe(4), context, probe(5));
    script.fail(ProbeFailure::refused("10.1.0.5"));
    waitForEnd();
    ASSERT_TRUE(model.map());
    EXPECT_EQ(model.map()->nodes.front().title, "first");
    EXPECT_EQ(model.errorMessage(), std::string(ProbeFailure::refused("10.1.0.5").what()));
    EXPECT_EQ(script.origins().back(), IPv4Address(10, 1, 0, 5));
    mapOnce(mapNamed("second"));
    EXPECT_EQ(model.map()->nodes.front().title, "second");
    EXPECT_FALSE(model.errorMessage());
}

// What a failure says of its probe, for the probe's chip: the kind of a
// direct run's failure; nothing certain of a target measured from an origin.
TEST_F(PathMapModelTest, AFailureNamesItsProbeAndWhatItSaysOfIt) {
    model.run(probe(3), context);
    EXPECT_EQ(model.runningProbe(), IPv4Address(10, 1, 0, 3));
    script.fail(ProbeFailure::refused("10.1.0.3:47474"));
    waitForEnd();
    EXPECT_FALSE(model.runningProbe());
    EXPECT_EQ(model.failedProbe(), IPv4Address(10, 1, 0, 3));
    ASSERT_TRUE(model.problem());
    EXPECT_EQ(model.problem()->kind(), ProbeProblem::Kind::notRunning);

    model.run(probe(4), context, probe(5));
    EXPECT_FALSE(model.problem()) << "a new run starts without the old failure";
    script.fail(ProbeFailure::refused("10.1.0.4:47474"));
    waitForEnd();
    EXPECT_EQ(model.failedProbe(), IPv4Address(10, 1, 0, 4));
    ASSERT_TRUE(model.problem());
    EXPECT_EQ(model.problem()->kind(), ProbeProblem::Kind::other);

    mapOnce(mapNamed("a"));
    EXPECT_FALSE(model.failedProbe());
    EXPECT_FALSE(model.problem());
}

TEST_F(PathMapModelTest, FailureTextsFollowTheKindOfError) {
    const ProbeProblem problem(ProbeProblem::Kind::notRunning, "O Probe não respondeu", "Abra o Kestrava Probe");
    EXPECT_EQ(PathMapModel::failureText(std::make_exception_ptr(problem)),
              "O Probe não respondeu. Abra o Kestrava Probe");
    const auto failure = ProbeFailure::timeout("10.1.0.3");
    EXPECT_EQ(PathMapModel::failureText(std::make_exception_ptr(failure)), failure.what());
    EXPECT_EQ(PathMapModel::failureText(std::make_exception_ptr(std::runtime_error("x"))), "x");
    EXPECT_EQ(PathMapModel::failureText(std::make_exception_ptr(42)), "Ocorreu um erro desconhecido.");
}

TEST_F(PathMapModelTest, AStartClearsTheErrorAtOnce) {
    model.run(probe(3), context);
    script.fail(std::runtime_error("falhou"));
    waitForEnd();
    ASSERT_EQ(model.errorMessage(), "falhou");
    model.run(probe(3), context);
    EXPECT_FALSE(model.errorMessage());
    EXPECT_TRUE(model.isRunning());
    script.succeed(mapNamed("a"));
    waitForEnd();
}

TEST_F(PathMapModelTest, AnEqualMapNotifiesNoMapObserverYetTheRunEnds) {
    mapOnce(mapNamed("same"));
    ASSERT_EQ(count(PathMapModel::Property::map), 1);
    const int running = count(PathMapModel::Property::isRunning);
    mapOnce(mapNamed("same"));
    EXPECT_EQ(count(PathMapModel::Property::map), 1);
    EXPECT_EQ(count(PathMapModel::Property::isRunning), running + 2);
    EXPECT_EQ(count(PathMapModel::Property::errorMessage), 0);
}

TEST_F(PathMapModelTest, ANewEnvironmentAlwaysNotifies) {
    model.setEnvironment(model.environment());
    model.setEnvironment(model.environment());
    EXPECT_EQ(count(PathMapModel::Property::environment), 2);
}

// A mapping from an origin probe holds that probe, busy with it, from its
// start to its end; one from this computer holds none. The end says whether
// the probe turned the mapping away as busy, and comes before the run is
// seen to end.
TEST_F(PathMapModelTest, AMappingFromAnOriginTellsWhatItHoldsUntilItEnds) {
    struct Told {
        std::vector<IPv4Address> probes;
        std::set<IPv4Address> clients;
        std::optional<bool> ended;
    };
    std::vector<Told> told;
    model.ownTest = [&](std::vector<IPv4Address> probes, std::set<IPv4Address> clients) {
        told.push_back({std::move(probes), std::move(clients), std::nullopt});
        const std::size_t i = told.size() - 1;
        return [&told, i](bool turnedAwayBusy) {
            EXPECT_FALSE(told[i].ended) << "one end";
            told[i].ended = turnedAwayBusy;
        };
    };
    std::vector<bool> endedBeforeIdle;
    model.observe(PathMapModel::Property::isRunning, [&] {
        if (!model.isRunning()) endedBeforeIdle.push_back(!told.empty() && told.back().ended.has_value());
    });
    context.subnet = IPv4Subnet(IPv4Address(10, 1, 0, 9), 24);

    mapOnce(mapNamed("direct"));
    EXPECT_TRUE(told.empty()) << "a run from this computer holds no probe";

    model.run(probe(3), context, probe(5));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].probes, std::vector<IPv4Address>{IPv4Address(10, 1, 0, 5)});
    EXPECT_EQ(told[0].clients, std::set<IPv4Address>{IPv4Address(10, 1, 0, 9)});
    EXPECT_FALSE(told[0].ended);
    script.succeed(mapNamed("from the origin"));
    waitForEnd();
    EXPECT_EQ(told[0].ended, false);

    for (const auto& [error, busy] : {std::pair{std::make_exception_ptr(ProbeFailure::busy("ocupado")), true},
                                      std::pair{std::make_exception_ptr(ProbeFailure::closed()), false}}) {
        model.run(probe(3), context, probe(5));
        script.answerWith(error);
        waitForEnd();
        EXPECT_EQ(told.back().ended, busy);
    }
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(endedBeforeIdle, (std::vector<bool>{false, true, true, true}));

    // Gone mid-run, the model ends what its run held.
    {
        PathMapModel alone(main, script.measure());
        alone.ownTest = model.ownTest;
        alone.run(probe(3), context, probe(5));
        ASSERT_EQ(told.size(), 4u);
        EXPECT_FALSE(told.back().ended);
    }
    EXPECT_EQ(told.back().ended, false);
}

TEST(PathMapModelLifetime, DestroyingTheModelMidRunStopsTheMeasurementAndReturnsPromptly) {
    QueueExecutor main;
    std::atomic<bool> started = false, stopped = false;
    auto model = std::make_unique<PathMapModel>(
        main,
        [&](const DiscoveredProbe&, const NetworkContext&, const std::optional<DiscoveredProbe>&,
            const PathMapEnvironment&, std::stop_token stop) -> PathMap {
            started = true;
            PathMapPause::sleep(std::chrono::duration_cast<Duration>(std::chrono::seconds(120)), stop);
            stopped = stop.stop_requested();
            throw ProbeCancelled();
        });
    model->run(probe(3), NetworkContext{});
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!started && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(started);
    const auto before = std::chrono::steady_clock::now();
    model.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    EXPECT_TRUE(stopped);
    main.drain();  // nothing was left to reach the gone model
}

}  // namespace
}  // namespace kestrava::testing

namespace kestrava::testing {
namespace {

// The measurement's phases reach the model on the main thread while it runs;
// none is left after the end.
TEST(PathMapModelPhase, ThePhaseFollowsTheMeasurementAndEndsWithIt) {
    QueueExecutor main;
    std::atomic<bool> told{false}, release{false};
    PathMapModel model(main, [&](const DiscoveredProbe&, const NetworkContext&, const std::optional<DiscoveredProbe>&,
                                 const PathMapEnvironment& environment, std::stop_token) {
        environment.progress("Mapeando: ecos ao Probe (até 10 s)…");
        told = true;
        while (!release) std::this_thread::sleep_for(1ms);
        return mapNamed("a");
    });
    model.run(probe(3), NetworkContext());
    EXPECT_EQ(model.phase(), "Mapeando…");
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!told && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
    main.drain();
    EXPECT_EQ(model.phase(), "Mapeando: ecos ao Probe (até 10 s)…");
    release = true;
    while (model.isRunning() && std::chrono::steady_clock::now() < limit) {
        main.drain();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(model.isRunning());
    EXPECT_FALSE(model.phase());
}

}  // namespace
}  // namespace kestrava::testing
