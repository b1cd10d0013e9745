#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace kestrava {

// What the network looked like with the background load running, before the
// ramp of connections (or, failing that, at the first ramp step).
struct LoadPathReference {
    enum class Source { filledNetwork, firstLevel };

    Source source = Source::filledNetwork;
    std::int64_t seconds = 0;
    std::optional<double> echoP95Ms;
    double echoSpread = 1;
    std::int64_t echoSent = 0;
    std::int64_t echoLost = 0;
    std::optional<double> responseP95Ms;
    double responseSpread = 1;
    bool responseFromFirstLevel = false;
    std::optional<std::int64_t> controlConnections;
    std::optional<double> downMbps;
    double downSpread = 1;
    std::optional<double> upMbps;
    double upSpread = 1;
    double failureFloor = 0;

    // Absent below 20 echoes.
    std::optional<double> echoLossPercent() const;

    friend bool operator==(const LoadPathReference&, const LoadPathReference&) = default;
};

void to_json(nlohmann::json& j, const LoadPathReference::Source& source);
void from_json(const nlohmann::json& j, LoadPathReference::Source& source);
// Strict; the five optional keys are left out when absent.
void to_json(nlohmann::json& j, const LoadPathReference& reference);
void from_json(const nlohmann::json& j, LoadPathReference& reference);

}  // namespace kestrava
