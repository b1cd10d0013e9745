#pragma once
#include "LanCore/Address/IPv4Address.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The live state of a running load test ("Bombardeio").
struct ProbeLiveLoad {
    using Date = std::chrono::system_clock::time_point;
    enum class Stage { running, finishing };

    IPv4Address peer;
    std::optional<std::string> client;
    Stage stage = Stage::running;
    Date startedAt{};
    double elapsed = 0;
    // The longest the load test may run, seconds.
    double maxSeconds = 0;
    std::int64_t maxConnections = 0;
    std::int64_t active = 0;
    std::int64_t peakActive = 0;
    std::uint64_t accepted = 0;
    std::uint64_t rejected = 0;
    std::uint64_t closedByClient = 0;
    std::uint64_t dropped = 0;
    std::uint64_t requests = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    double rxMbps = 0;
    double txMbps = 0;
    // Whole-host CPU use, percent.
    std::optional<double> cpu;
    // Memory of the probe process.
    std::optional<double> memoryMB;

    // elapsed / maxSeconds held to 0...1; 0 while there is no limit.
    double timeProgress() const noexcept;

    friend bool operator==(const ProbeLiveLoad&, const ProbeLiveLoad&) = default;
};

std::string_view rawValue(ProbeLiveLoad::Stage stage) noexcept;

}  // namespace kestrava
