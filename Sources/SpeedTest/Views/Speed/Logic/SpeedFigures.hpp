#pragma once
#include "LanCore/Formatting/Quality.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestKind.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Statistics/BufferbloatGrade.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {

// The display figures of one speed test, from the live state of a running (or
// just ended) test or from a saved result, so that one grid shows both. Every
// field may be overwritten after construction.
struct SpeedFigures {
    SpeedTestKind kind = SpeedTestKind::internet;
    std::optional<double> download;
    std::optional<double> upload;
    std::optional<SpeedTestResult::Transfer> downloadTransfer;
    std::optional<SpeedTestResult::Transfer> uploadTransfer;
    std::optional<std::uint64_t> downloadBytes;
    std::optional<std::uint64_t> uploadBytes;
    std::optional<std::int64_t> downloadConnections;
    std::optional<std::int64_t> uploadConnections;
    std::optional<double> ping;
    std::optional<double> pingMean;
    std::optional<std::string> pingServer;
    std::optional<std::int64_t> pingSamples;
    std::optional<double> jitter;
    std::optional<double> loadedDownload;
    std::optional<double> loadedUpload;
    std::optional<double> increase;  // never negative
    std::optional<BufferbloatGrade> bufferbloat;
    std::optional<double> loss;
    std::optional<double> gatewayLoss;
    bool lossMeasured = false;
    std::optional<std::string> lossTarget;
    std::optional<std::uint64_t> linkBitsPerSecond;
    std::optional<InterfaceKind> interfaceKind;
    SpeedTestResult::LoadedLatencySource loadedSource = SpeedTestResult::LoadedLatencySource::http;
    bool lossOnlyUnderLoad = false;
    std::optional<SpeedPhase> activePhase;
    bool isProbe = false;
    std::optional<double> retransmitDownload;
    std::optional<double> retransmitUpload;
    bool retransmitWired = true;
    std::optional<SpeedTestResult::UDPQuality> udpUpload;
    std::optional<SpeedTestResult::UDPQuality> udpDownload;
    std::optional<SpeedDirection> udpLiveDirection;
    std::optional<double> udpLiveJitter;
    std::optional<double> udpLiveLoss;
    bool udpEnabled = true;

    SpeedFigures() = default;
    SpeedFigures(const LiveSpeedState& live, SpeedTestKind kind, const std::optional<NetworkContext>& context);
    explicit SpeedFigures(const SpeedTestResult& result);

    Quality latencyQuality(double ms) const;
    // Graded against the link when its share is credible, else by the
    // absolute bounds.
    std::optional<Quality> speedQuality(std::optional<double> mbps) const;
    // The speed as a percentage of the link; none without a link rate. Not
    // capped: a speed above the link shows more than 100 %.
    std::optional<double> linkShare(std::optional<double> mbps) const;
    // At most 0 excellent, at most the limit (0.1 % wired, else 1 %) good,
    // above it poor.
    Quality retransmitQuality(double percent) const;

    // The loss of one UDP direction: none when nothing was sent.
    static std::optional<double> udpLoss(const SpeedTestResult::UDPQuality& udp);
};

}  // namespace kestrava
