#pragma once
#include "SpeedTest/Engine/Measurement/ProbeDiagnosis.hpp"
#include "SpeedTest/Engine/Measurement/SpeedEvent.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrava {

// One point of a throughput curve.
struct ThroughputPoint {
    int id = 0;
    double seconds = 0;  // since the test began
    double mbps = 0;
    SpeedDirection direction = SpeedDirection::download;
    bool operator==(const ThroughputPoint&) const = default;

    // The curve of a stored result: download then upload, the upload half a
    // second after the download's end.
    static std::vector<ThroughputPoint> points(const SpeedTestResult& result);
};

// What the screens show while a test runs, folded from the engine's events.
// The last state stays in place after the run.
struct LiveSpeedState {
    static constexpr std::size_t maxPoints = 1500;

    std::optional<SpeedPhase> phase;
    std::set<SpeedPhase> completed;
    std::string status;
    double gaugeMbps = 0;
    SpeedDirection gaugeDirection = SpeedDirection::download;
    std::vector<ThroughputPoint> points;  // oldest first
    std::optional<SpeedTestResult::IdleLatency> idle;
    std::optional<double> liveLatencyMs;
    int liveLatencySamples = 0;
    std::optional<SpeedTestResult::Transfer> download;
    std::optional<SpeedTestResult::Transfer> upload;
    std::map<SpeedDirection, double> liveMbps;
    std::map<SpeedDirection, double> liveLoadedLatencyMs;
    int connections = 0;
    std::uint64_t phaseBytes = 0;
    double elapsed = 0;
    std::optional<SpeedTestResult::InternetInfo> internet;
    std::optional<SpeedTestResult::LANInfo> lan;
    std::vector<std::string> warnings;
    std::optional<SpeedTestResult::ProbeInfo> probe;
    std::optional<double> probeCPU;
    std::optional<double> probeCPUPeak;
    std::optional<SpeedDirection> udpDirection;
    std::optional<std::string> originName;  // set by the LAN model, never by apply
    double udpMbps = 0;
    std::int64_t udpPackets = 0;
    std::optional<double> udpLiveJitterMs;
    std::optional<double> udpLiveLossPercent;
    std::optional<SpeedTestResult::UDPQuality> udpUpload;
    std::optional<SpeedTestResult::UDPQuality> udpDownload;
    std::vector<ProbeDiagnosis> diagnoses;

    void apply(const SpeedEvent& event);

    bool isTransferring() const noexcept;
    std::optional<SpeedDirection> currentDirection() const noexcept;
    // The short names of the two ends in the screens' labels.
    std::string nearShort() const { return originName ? "origem" : "computador"; }
    std::string farShort() const { return originName ? "destino" : "Probe"; }
    const std::optional<SpeedTestResult::UDPQuality>& udp(SpeedDirection direction) const noexcept {
        return direction == SpeedDirection::download ? udpDownload : udpUpload;
    }

private:
    bool finished(SpeedPhase left) const noexcept;
    void appendPoint(double seconds, double mbps, SpeedDirection direction);
    int nextPointId_ = 0;
};

}  // namespace kestrava
