#pragma once
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// One measured path from the measuring computer to a probe: the devices in
// order, the stretches between them, the findings and the latency series.
// Its texts are written once, when the map is built, and shown as stored.
struct PathMap {
    using Date = std::chrono::system_clock::time_point;

    enum class NodeKind { mac, routerWithWiFi, accessPoint, router, hop, switches, probe };
    enum class Medium { wifi, cable, routed };

    struct Detail {
        std::string label;
        std::string value;

        Detail() = default;
        Detail(std::string label, std::string value) : label(std::move(label)), value(std::move(value)) {}
        friend bool operator==(const Detail&, const Detail&) = default;
    };

    struct Node {
        std::int64_t id = 0;
        NodeKind kind = NodeKind::mac;
        std::string title;
        std::optional<std::string> name;
        std::optional<std::string> address;
        std::vector<Detail> details;
        bool inferred = false;
        friend bool operator==(const Node&, const Node&) = default;
    };

    struct Segment {
        std::int64_t id = 0;
        Medium medium = Medium::cable;
        std::string title;
        std::optional<std::string> headline;
        std::vector<Detail> details;
        std::optional<Quality> quality;
        std::optional<std::string> note;
        bool inferred = false;
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // The statistics of one series of round trips, in milliseconds.
    struct Latency {
        std::int64_t sent = 0;
        std::int64_t received = 0;
        double minMs = 0;
        double medianMs = 0;
        double p95Ms = 0;
        double jitterMs = 0;

        // One entry per request, in sending order; nullopt for no answer.
        // No answer at all gives no statistics. Percentiles interpolate
        // linearly between the closest ranks; jitter follows arrival order.
        static std::optional<Latency> make(const std::vector<std::optional<double>>& roundTrips);

        double lossPercent() const;
        // "2,0 ms (p95 2,9 ms)".
        std::string text() const;
        friend bool operator==(const Latency&, const Latency&) = default;
    };

    // The switch count of a wired path estimated from a packet-size sweep.
    struct WiredEstimate {
        double slopeNsPerByte = 0;
        std::optional<std::int64_t> switches;
        std::optional<double> switchesRaw;
        bool confident = false;
        std::optional<double> macLinkMbps;
        std::optional<double> probeLinkMbps;
        std::int64_t samples = 0;
        friend bool operator==(const WiredEstimate&, const WiredEstimate&) = default;
    };

    Date date{};
    std::string probeName;
    std::vector<Node> nodes;
    std::vector<Segment> segments;
    std::vector<std::string> findings;
    std::optional<Latency> toGateway;
    std::optional<Latency> toProbe;
    std::optional<WiredEstimate> wired;

    // The node titles in path order joined by " → "; a stretch of route that
    // was deduced rather than traced stands between its nodes in parentheses
    // ("Roteador → (rota não medida) → PC do Probe").
    std::string summaryLine() const;

    static const std::string_view footnote;

    friend bool operator==(const PathMap&, const PathMap&) = default;
};

std::string_view rawValue(PathMap::NodeKind kind);
std::optional<PathMap::NodeKind> pathMapNodeKind(std::string_view text);
std::string_view rawValue(PathMap::Medium medium);
std::optional<PathMap::Medium> pathMapMedium(std::string_view text);

// Strict: a missing required key, a wrong type, an unknown kind or medium, a
// quality outside 0 to 4 throws DecodingError. Absent optionals are left out;
// the date is ISO 8601 at whole seconds.
void to_json(nlohmann::json& j, const PathMap& map);
void from_json(const nlohmann::json& j, PathMap& map);
void to_json(nlohmann::json& j, const PathMap::Node& node);
void from_json(const nlohmann::json& j, PathMap::Node& node);
void to_json(nlohmann::json& j, const PathMap::Segment& segment);
void from_json(const nlohmann::json& j, PathMap::Segment& segment);
void to_json(nlohmann::json& j, const PathMap::Detail& detail);
void from_json(const nlohmann::json& j, PathMap::Detail& detail);
void to_json(nlohmann::json& j, const PathMap::Latency& latency);
void from_json(const nlohmann::json& j, PathMap::Latency& latency);
void to_json(nlohmann::json& j, const PathMap::WiredEstimate& estimate);
void from_json(const nlohmann::json& j, PathMap::WiredEstimate& estimate);
void to_json(nlohmann::json& j, const PathMap::NodeKind& kind);
void from_json(const nlohmann::json& j, PathMap::NodeKind& kind);
void to_json(nlohmann::json& j, const PathMap::Medium& medium);
void from_json(const nlohmann::json& j, PathMap::Medium& medium);

}  // namespace kestrava
