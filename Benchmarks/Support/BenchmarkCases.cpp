#include "BenchmarkCases.hpp"

#include <cstdio>
#include <utility>

#include "ReferenceServer.hpp"

namespace kestrava::bench {

void registerCase(const std::string& name, std::function<void(benchmark::State&)> measure) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [measure = std::move(measure)](benchmark::State& state) { measure(state); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
}

void runCases() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

bool haveTools(const char* benchmark, std::initializer_list<std::string> tools) {
    for (const std::string& tool : tools) {
        if (ReferenceServer::resolve(tool).empty()) {
            std::fprintf(stderr, "%s: %s not found; run scripts/deps.sh --bench\n", benchmark, tool.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace kestrava::bench
