#pragma once
// Google Benchmark as the measuring benchmarks use it: every case is one long
// measure with its own rounds against the reference tools, run once and timed
// by hand, so that the usual options (--benchmark_filter, JSON output) work.
#include <benchmark/benchmark.h>
#include <functional>
#include <initializer_list>
#include <string>

namespace kestrava::bench {

// Registers a case run once, its time set by the case in seconds.
void registerCase(const std::string& name, std::function<void(benchmark::State&)> measure);

// Runs the cases the command line asks for, then shuts Google Benchmark down.
void runCases();

// False, with a hint on stderr under the benchmark's name, when one of the
// reference tools (a name along PATH or a path) is missing.
bool haveTools(const char* benchmark, std::initializer_list<std::string> tools);

}  // namespace kestrava::bench
