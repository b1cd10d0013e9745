#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "LoadEngine/Types/LoadPlan.hpp"
#include "LoadEngine/Types/LoadSnapshot.hpp"

namespace kestrava {

// The flat "peer" form of the load types on the control connection, which
// differs from their stored coding: {"kind":"concurrent",...}.
struct PeerLoadJSON {
    PeerLoadJSON() = delete;

    static nlohmann::json plan(const load::LoadPlan& plan);
    static nlohmann::json traffic(const load::LoadTraffic& traffic);
    // Reads a peer plan back; nullopt when the object describes none. Never throws.
    static std::optional<load::LoadPlan> planFrom(const nlohmann::json& object) noexcept;
    // The origin's "snapshot" member.
    static nlohmann::json snapshot(const load::LoadSnapshot& snapshot);
};

// The "snapshot" object of "peerLoadSnapshot" and "peerLoadStopped", every member optional.
struct PeerSnapshotBody {
    std::optional<double> elapsed;
    std::optional<double> interval;
    std::optional<std::int64_t> active;
    std::optional<std::int64_t> opening;
    std::optional<std::int64_t> target;
    std::optional<std::uint64_t> attempts;
    std::optional<std::uint64_t> established;
    std::optional<std::uint64_t> accepted;
    std::optional<std::uint64_t> closedByApp;
    std::optional<std::uint64_t> responses;
    std::optional<std::uint64_t> bytesReceived;
    std::optional<std::uint64_t> bytesSent;
    std::optional<load::LoadFailureCounts> failures;
    std::optional<load::LatencySummary> connectTime;
    std::optional<load::LatencySummary> acceptTime;
    std::optional<load::LatencySummary> responseTime;
    std::optional<load::LatencySummary> checkTime;
    std::optional<load::LoadLocalLimit> localLimit;
    std::optional<std::string> lastError;

    // Absent numbers are 0, absent failures all zero.
    load::LoadSnapshot snapshot() const;
};

void from_json(const nlohmann::json& j, PeerSnapshotBody& body);

}  // namespace kestrava
