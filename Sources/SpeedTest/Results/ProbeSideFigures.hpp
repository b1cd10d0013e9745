#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "LanCore/Formatting/Quality.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"

namespace kestrava::speedresult {

// Who measured a figure; SpeedTestResult::Side.
enum class Side { probe, mac, origin };

std::string_view rawValue(Side side);
std::string_view label(Side side);

// TCP statistics of one direction as one side saw them (sender's counters).
struct TCPStats {
    Side source = Side::probe;
    std::optional<std::uint64_t> retransmitPackets;
    std::optional<std::uint64_t> retransmitBytes;
    std::optional<std::uint64_t> sentPackets;
    std::optional<std::uint64_t> sentBytes;
    std::optional<double> rttMinMs;
    std::optional<double> rttAvgMs;

    // Packets when they can divide, else bytes, else nullopt.
    std::optional<double> retransmitPercent() const;
    bool hasRetransmitData() const { return retransmitPackets || retransmitBytes; }

    bool operator==(const TCPStats&) const = default;
};

// The probe's processor use during one phase, percent.
struct CPUUsage {
    std::optional<double> avg;
    std::optional<double> max;
    bool operator==(const CPUUsage&) const = default;
};

// The UDP test of one direction.
struct UDPQuality {
    SpeedDirection direction = SpeedDirection::download;
    Side measuredBy = Side::probe;
    double requestedMbps = 0;
    // Counts as wide as the peer's integers, so a large count still reads back.
    std::int64_t packetSize = 0;
    double duration = 0;
    std::int64_t sent = 0;
    std::int64_t received = 0;
    std::int64_t lost = 0;
    std::int64_t duplicates = 0;
    std::int64_t outOfOrder = 0;
    std::optional<double> jitterMs;
    std::optional<double> seconds;
    std::optional<double> mbps;

    // Of the packets sent; a negative lost count counts as 0.
    std::optional<double> lossPercent() const;
    // Of the packets received.
    std::optional<double> outOfOrderPercent() const;
    // The loss grade, capped by the jitter; nullopt when nothing was sent.
    std::optional<Quality> quality() const;

    bool operator==(const UDPQuality&) const = default;
};

// Strict forms: ill-typed members and unknown words throw.
void to_json(nlohmann::json& j, const Side& side);
void from_json(const nlohmann::json& j, Side& side);
void to_json(nlohmann::json& j, const TCPStats& stats);
void from_json(const nlohmann::json& j, TCPStats& stats);
void to_json(nlohmann::json& j, const CPUUsage& usage);
void from_json(const nlohmann::json& j, CPUUsage& usage);
void to_json(nlohmann::json& j, const UDPQuality& quality);
void from_json(const nlohmann::json& j, UDPQuality& quality);

}  // namespace kestrava::speedresult
