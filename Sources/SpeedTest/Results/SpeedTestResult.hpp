#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"
#include "SpeedTest/Results/ProbeSideFigures.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Results/SpeedTestKind.hpp"
#include "SpeedTest/Results/Uuid.hpp"
#include "SpeedTest/Statistics/BufferbloatGrade.hpp"

namespace kestrava {

// The record of one finished speed test (internet, OpenSpeedTest or probe,
// and probe-to-probe). Its JSON form is the format of the history files, so
// it is read strictly: a missing required key, a wrong type, an unknown word
// or a bad address makes the whole record undecodable. Writing refuses NaN
// and infinity (std::invalid_argument) rather than produce an unreadable file.
class SpeedTestResult {
public:
    using Date = std::chrono::system_clock::time_point;

    using ProbeInfo = speedresult::ProbeInfo;
    using Side = speedresult::Side;
    using TCPStats = speedresult::TCPStats;
    using CPUUsage = speedresult::CPUUsage;
    using UDPQuality = speedresult::UDPQuality;

    // The name of the public speed-test service, as the internet engine and
    // the record's texts show it.
    static constexpr std::string_view internetServiceName = "Fast.com";

    struct InterfaceInfo {
        std::string bsdName;
        std::string displayName;
        InterfaceKind kind = InterfaceKind::other;
        std::optional<IPv4Address> localAddress;
        std::optional<std::uint64_t> linkSpeedBitsPerSecond;
        std::optional<std::int64_t> mtu;

        InterfaceInfo() = default;
        InterfaceInfo(std::string bsdName, std::string displayName, InterfaceKind kind,
                      std::optional<IPv4Address> localAddress = std::nullopt,
                      std::optional<std::uint64_t> linkSpeedBitsPerSecond = std::nullopt,
                      std::optional<std::int64_t> mtu = std::nullopt);
        InterfaceInfo(const NetworkContext& context, std::optional<std::int64_t> mtu);

        bool operator==(const InterfaceInfo&) const = default;
    };

    struct IdleLatency {
        double ms = 0;
        std::optional<double> meanMs;
        std::optional<double> jitterMs;
        std::int64_t samples = 0;
        std::optional<std::string> server;
        bool operator==(const IdleLatency&) const = default;
    };

    struct Transfer {
        double mbps = 0;
        std::uint64_t bytes = 0;
        double seconds = 0;
        double measuredSeconds = 0;
        std::int64_t connections = 0;
        std::optional<double> loadedLatencyMs;
        std::optional<double> loadedLatencyMeanMs;
        std::int64_t loadedLatencySamples = 0;
        std::optional<std::vector<double>> timeline;
        std::optional<double> timelineInterval;
        std::optional<TCPStats> tcp;
        std::optional<CPUUsage> probeCPU;
        bool operator==(const Transfer&) const = default;
    };

    struct PacketLoss {
        enum class Role { internet, gateway, target };

        IPv4Address address;
        Role role = Role::target;
        std::int64_t sent = 0;
        std::int64_t received = 0;
        bool responded = false;

        // "gateway-192.168.1.1".
        std::string id() const;
        std::optional<double> lossPercent() const;
        // "Gateway (192.168.1.1)".
        std::string label() const;

        bool operator==(const PacketLoss&) const = default;
    };

    struct ServerInfo {
        std::string host;
        std::optional<std::string> city;
        std::optional<std::string> country;

        // "São Paulo, BR": the city capitalised word by word, then the country.
        std::string place() const;

        bool operator==(const ServerInfo&) const = default;
    };

    struct InternetInfo {
        std::optional<std::string> isp;
        std::optional<std::string> asn;
        std::optional<std::string> publicIP;
        std::optional<std::string> clientCity;
        std::optional<std::string> clientCountry;
        std::vector<ServerInfo> servers;
        bool tokenScraped = false;

        // The servers' cities (or hosts), capitalised, without repeats.
        std::string serverCities() const;

        bool operator==(const InternetInfo&) const = default;
    };

    struct LANInfo {
        IPv4Address host;
        std::uint16_t port = 0;
        bool https = false;
        std::optional<std::string> serverSoftware;
        bool operator==(const LANInfo&) const = default;
    };

    struct NetworkLatency {
        struct PhaseStats {
            std::int64_t sent = 0;
            std::int64_t received = 0;
            std::optional<double> meanMs;
            std::optional<double> medianMs;
            std::optional<double> p95Ms;

            PhaseStats() = default;
            // sent and received as given; the statistics from the round trips.
            PhaseStats(std::int64_t sent, std::int64_t received, std::vector<double> rttsMs);

            std::optional<double> lossPercent() const;
            // At least 5 replies and a mean.
            bool isUsable() const { return received >= 5 && meanMs.has_value(); }

            bool operator==(const PhaseStats&) const = default;
        };

        IPv4Address address;
        PhaseStats idle;
        PhaseStats download;
        PhaseStats upload;

        std::optional<double> loadedLossPercent() const;

        bool operator==(const NetworkLatency&) const = default;
    };

    // Where a record's loaded-latency figures come from.
    enum class LoadedLatencySource { udpEcho, icmp, http };

    struct LoadedMeans {
        std::optional<double> download;
        std::optional<double> upload;
        bool operator==(const LoadedMeans&) const = default;
    };

    struct EchoTotals {
        std::int64_t sent = 0;
        std::int64_t received = 0;
        bool operator==(const EchoTotals&) const = default;
    };

    SpeedTestResult(Uuid id, Date date, SpeedTestKind kind, InterfaceInfo interface, std::optional<IdleLatency> idle,
                    std::optional<Transfer> download, std::optional<Transfer> upload,
                    std::vector<PacketLoss> packetLoss, std::optional<InternetInfo> internet,
                    std::optional<LANInfo> lan, std::optional<NetworkLatency> networkLatency, double durationSeconds,
                    std::vector<std::string> warnings, std::optional<ProbeInfo> probe = std::nullopt,
                    std::optional<NetworkLatency> echo = std::nullopt,
                    std::optional<UDPQuality> udpUpload = std::nullopt,
                    std::optional<UDPQuality> udpDownload = std::nullopt);

    // The interface of a probe-to-probe test, from the origin's description.
    static InterfaceInfo originInterfaceInfo(const ProbeInfo& origin,
                                             const std::optional<ProbeInfo::NetworkInterface>& interface);

    // Fixed at creation.
    const Uuid& id() const { return id_; }
    Date date() const { return date_; }
    SpeedTestKind kind() const { return kind_; }

    InterfaceInfo interface;
    std::optional<IdleLatency> idle;
    std::optional<Transfer> download;
    std::optional<Transfer> upload;
    std::vector<PacketLoss> packetLoss;
    std::optional<InternetInfo> internet;
    std::optional<LANInfo> lan;
    std::optional<NetworkLatency> networkLatency;
    double durationSeconds = 0;
    std::vector<std::string> warnings;
    std::optional<ProbeInfo> probe;
    std::optional<ProbeInfo> origin;
    std::optional<ProbeInfo::NetworkInterface> originInterface;
    std::optional<NetworkLatency> echo;
    std::optional<UDPQuality> udpUpload;
    std::optional<UDPQuality> udpDownload;

    bool operator==(const SpeedTestResult&) const = default;

    // --- Derived figures (computed, never fail) ---
    std::optional<double> downloadMbps() const;
    std::optional<double> uploadMbps() const;
    std::optional<double> pingMs() const;
    std::optional<double> jitterMs() const;
    std::uint64_t bytesDownloaded() const;
    std::uint64_t bytesUploaded() const;
    std::uint64_t bytesTransferred() const;
    // "94,3 Mbps ↓ · 11,2 Mbps ↑ · 12 ms", or "—".
    std::string shortSummary() const;
    std::string targetDescription() const;
    bool isPeerTest() const { return origin.has_value(); }
    std::string nearSide() const;
    std::string nearShort() const;
    std::string farShort() const;
    LoadedLatencySource loadedLatencySource() const;
    std::optional<NetworkLatency> phaseLatency() const;
    std::optional<double> idleBaselineMs() const;
    std::optional<double> downloadLoadedLatencyMs() const;
    std::optional<double> uploadLoadedLatencyMs() const;
    LoadedMeans loadedLatencyMeans() const;
    // Never negative.
    std::optional<double> loadedLatencyIncreaseMs() const;
    std::optional<BufferbloatGrade> bufferbloat() const;
    std::optional<SpeedDirection> worstLoadedDirection() const;
    std::optional<double> packetLossPercent() const;
    std::optional<double> gatewayLossPercent() const;
    bool lossOnlyUnderLoad() const;
    std::optional<EchoTotals> echoTotals() const;
    // Of the faster direction; above 105 % is reported as absent.
    std::optional<double> linkUtilizationPercent() const;
    std::optional<double> linkUtilizationPercent(SpeedDirection direction) const;

    // --- Probe-side figures ---
    static constexpr double probeCPUWarningPercent = 85;
    bool isProbe() const { return probe.has_value(); }
    std::string serverKindLabel() const;
    std::optional<double> probeCPUAverage() const;
    std::optional<double> probeCPUMax() const;
    bool probeCPUMayLimit() const;
    std::vector<SpeedDirection> probeCPUBusyDirections() const;
    std::optional<ProbeInfo::NetworkInterface> probeInterface() const;
    // The narrower of the two wired links; nullopt when either end is Wi-Fi.
    std::optional<std::uint64_t> effectiveLinkBitsPerSecond() const;
    bool linkLimitedByProbe() const;
    bool bothSidesWired() const;
    std::optional<double> worstRetransmitPercent() const;
    std::optional<double> worstUDPJitterMs() const;
    std::optional<double> worstUDPLossPercent() const;
    const std::optional<UDPQuality>& udp(SpeedDirection direction) const;

private:
    friend struct nlohmann::adl_serializer<SpeedTestResult>;

    Uuid id_;
    Date date_;
    SpeedTestKind kind_;
};

std::string_view rawValue(SpeedTestResult::PacketLoss::Role role);

void to_json(nlohmann::json& j, const SpeedTestResult::InterfaceInfo& v);
void from_json(const nlohmann::json& j, SpeedTestResult::InterfaceInfo& v);
void to_json(nlohmann::json& j, const SpeedTestResult::IdleLatency& v);
void from_json(const nlohmann::json& j, SpeedTestResult::IdleLatency& v);
void to_json(nlohmann::json& j, const SpeedTestResult::Transfer& v);
void from_json(const nlohmann::json& j, SpeedTestResult::Transfer& v);
void to_json(nlohmann::json& j, const SpeedTestResult::PacketLoss& v);
void from_json(const nlohmann::json& j, SpeedTestResult::PacketLoss& v);
void to_json(nlohmann::json& j, const SpeedTestResult::PacketLoss::Role& v);
void from_json(const nlohmann::json& j, SpeedTestResult::PacketLoss::Role& v);
void to_json(nlohmann::json& j, const SpeedTestResult::ServerInfo& v);
void from_json(const nlohmann::json& j, SpeedTestResult::ServerInfo& v);
void to_json(nlohmann::json& j, const SpeedTestResult::InternetInfo& v);
void from_json(const nlohmann::json& j, SpeedTestResult::InternetInfo& v);
void to_json(nlohmann::json& j, const SpeedTestResult::LANInfo& v);
void from_json(const nlohmann::json& j, SpeedTestResult::LANInfo& v);
void to_json(nlohmann::json& j, const SpeedTestResult::NetworkLatency::PhaseStats& v);
void from_json(const nlohmann::json& j, SpeedTestResult::NetworkLatency::PhaseStats& v);
void to_json(nlohmann::json& j, const SpeedTestResult::NetworkLatency& v);
void from_json(const nlohmann::json& j, SpeedTestResult::NetworkLatency& v);

}  // namespace kestrava

template <>
struct nlohmann::adl_serializer<kestrava::SpeedTestResult> {
    static void to_json(nlohmann::json& j, const kestrava::SpeedTestResult& result);
    static kestrava::SpeedTestResult from_json(const nlohmann::json& j);
};
