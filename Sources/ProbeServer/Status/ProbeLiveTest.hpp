#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Status/ProbeTestKind.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The live state of a running TCP, UDP or probe-to-probe test.
struct ProbeLiveTest {
    using Date = std::chrono::system_clock::time_point;
    enum class Stage { preparing, running, finishing };

    ProbeTestKind kind = ProbeTestKind::tcpDownload;
    IPv4Address peer;
    std::optional<std::string> client;
    // Parallel TCP streams; absent for UDP tests.
    std::optional<std::int64_t> streams;
    // Planned length, seconds.
    double duration = 0;
    Stage stage = Stage::preparing;
    double elapsed = 0;
    // When the test was announced; set again when it enters running.
    Date startedAt{};
    double rxMbps = 0;
    double txMbps = 0;
    // Whole-host CPU use, percent.
    std::optional<double> cpu;
    // UDP packets so far: received in an upload, sent in a download.
    std::optional<std::int64_t> packets;
    // The rate the client asked for in a UDP test.
    std::optional<double> rateMbps;

    // The one figure that sums the test up: what the probe receives for
    // uploads, sends for downloads, both for two-way and load, 0 between probes.
    double headlineMbps() const noexcept;
    // elapsed / duration held to 0...1; 0 while there is no duration.
    double progress() const noexcept;

    friend bool operator==(const ProbeLiveTest&, const ProbeLiveTest&) = default;
};

std::string_view rawValue(ProbeLiveTest::Stage stage) noexcept;

}  // namespace kestrava
