#pragma once
#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

namespace kestrava::bench {

// The main of a benchmark of views: an offscreen application (unless a
// platform is chosen), `prepare` once it exists, the registered cases, then
// `cleanUp` while the application still stands.
inline int runInOffscreenApplication(int argc, char** argv, const std::function<void()>& prepare = {},
                                     const std::function<void()>& cleanUp = {}) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (prepare) prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanUp) cleanUp();
    return 0;
}

}  // namespace kestrava::bench
