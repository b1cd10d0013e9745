#include "SpeedTest/Engine/Measurement/HostCPUSampler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

namespace kestrava {
namespace {

using Ticks = HostCPUSampler::Ticks;

// A reader that hands out the scripted readings in turn (nothing = a failed read).
HostCPUSampler scripted(std::deque<std::optional<Ticks>> readings) {
    auto shared = std::make_shared<std::deque<std::optional<Ticks>>>(std::move(readings));
    return HostCPUSampler([shared]() -> std::optional<Ticks> {
        if (shared->empty()) return std::nullopt;
        auto next = shared->front();
        shared->pop_front();
        return next;
    });
}

TEST(HostCPUSamplerTests, SharesBetweenSamples) {
    struct Step {
        std::optional<Ticks> reading;
        std::optional<double> result;
    };
    const std::vector<Step> steps = {
        {Ticks{100, 1000}, std::nullopt},                                // the baseline
        {Ticks{100, 1000}, std::nullopt},                                // no tick passed
        {Ticks{150, 1100}, 50.0},         {std::nullopt, std::nullopt},  // failed read: the baseline stays
        {Ticks{250, 1300}, 50.0},          // covers the whole time since the last good one
        {Ticks{250, 1400}, 0.0},           // fully idle
        {Ticks{350, 1500}, 100.0},         // fully busy
        {Ticks{340, 1600}, std::nullopt},  // busy ran backwards: no meaning
        {Ticks{440, 1650}, 100.0},         // share past the whole (I/O wait went back) is capped
    };
    std::deque<std::optional<Ticks>> readings;
    for (const Step& s : steps) readings.push_back(s.reading);
    HostCPUSampler sampler = scripted(readings);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto got = sampler.sample();
        ASSERT_EQ(got.has_value(), steps[i].result.has_value()) << "step " << i;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *steps[i].result) << "step " << i;
        }
    }
    EXPECT_EQ(sampler.previous(), (Ticks{440, 1650}));
}

TEST(HostCPUSamplerTests, ReadsTheHostAboveZeroWithASpinningThread) {
    ASSERT_TRUE(HostCPUSampler::readHostTicks().has_value());
    HostCPUSampler sampler;
    EXPECT_FALSE(sampler.sample().has_value());
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        volatile std::uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
    std::optional<double> load;
    // A tick is 10 ms; give the counters a few to move.
    for (int i = 0; i < 20 && !load; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        load = sampler.sample();
    }
    stop = true;
    spinner.join();
    ASSERT_TRUE(load.has_value());
    EXPECT_GT(*load, 0.0);
    EXPECT_LE(*load, 100.0);
}

}  // namespace
}  // namespace kestrava
