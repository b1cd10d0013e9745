#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace kestrava::bench {

// Runs `round(i)` for i in [0, rounds) and reports the median in ms and as a
// share of one 60 Hz frame: the budget of anything the main thread does.
template <class Round>
void frameMedian(benchmark::State& state, int rounds, Round round) {
    constexpr double frameMs = 16;
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            round(i);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(ms.begin(), ms.begin() + rounds / 2, ms.end());
        state.counters["median_ms"] = ms[rounds / 2];
        state.counters["of_16ms_frame"] = ms[rounds / 2] / frameMs;
    }
}

}  // namespace kestrava::bench
