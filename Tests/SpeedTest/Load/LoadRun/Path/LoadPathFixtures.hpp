#pragma once
#include <optional>
#include <vector>

#include "SpeedTest/Load/LoadRun/Samples/LoadSample.hpp"

namespace kestrava::testing {

// A quiet filled network, then ramp steps of ten seconds each.
struct RunBuilder {
    std::vector<LoadSample> samples;
    double t = 0;

    LoadSample base(std::int64_t level, std::optional<LoadStage> stage) const {
        LoadSample s;
        s.t = t;
        s.level = level;
        s.active = level;
        s.attempts = 10;
        s.responses = 20;
        s.responseMs = load::LatencySummary{20, 1, 5, 5, 8, 10, 12, 15};
        s.echoMs = 1;
        s.echoP95Ms = 2;
        s.echoSent = 10;
        s.echoLost = 0;
        s.rxMbps = 110;
        s.txMbps = 5;
        s.backgroundRxMbps = 100;
        s.stage = stage;
        return s;
    }

    RunBuilder& fill(int seconds = 10) {
        for (int i = 0; i < seconds; ++i, t += 1) {
            auto s = base(0, LoadStage::filling);
            s.active = 20;
            samples.push_back(s);
        }
        return *this;
    }

    template <typename Change>
    RunBuilder& step(std::int64_t level, int seconds, Change change) {
        for (int i = 0; i < seconds; ++i, t += 1) {
            auto s = base(level, LoadStage::load);
            change(s, i);
            samples.push_back(s);
        }
        return *this;
    }
    RunBuilder& step(std::int64_t level, int seconds = 10) {
        return step(level, seconds, [](LoadSample&, int) {});
    }
};

inline void slowEcho(LoadSample& s, int) { s.echoP95Ms = 800; }

}  // namespace kestrava::testing
