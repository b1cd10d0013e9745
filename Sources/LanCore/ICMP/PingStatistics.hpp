#pragma once
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

namespace kestrava {

// Summary of a series of ping attempts: counts, loss and the usual timing
// figures. The six timing values are all absent exactly when nothing was
// answered (for a series; a decoded value carries whatever its JSON held).
struct PingStatistics {
    int sent = 0;
    int received = 0;
    std::optional<double> minMs;
    std::optional<double> avgMs;
    std::optional<double> maxMs;
    std::optional<double> medianMs;
    std::optional<double> stddevMs;
    std::optional<double> jitterMs;

    PingStatistics() = default;
    // One element per attempt, in the order made; nullopt = no answer.
    explicit PingStatistics(const std::vector<std::optional<double>>& samples);

    static PingStatistics empty() { return PingStatistics{}; }

    int lost() const noexcept { return sent - received; }
    double lossPercent() const noexcept;

    bool operator==(const PingStatistics&) const = default;
};

void to_json(nlohmann::json& j, const PingStatistics& s);
// Throws nlohmann::json exceptions when "sent" or "received" is missing, not
// a whole number or outside 0…INT_MAX, or an optional value is present, not
// null and not a number.
void from_json(const nlohmann::json& j, PingStatistics& s);

}  // namespace kestrava

template <>
struct std::hash<kestrava::PingStatistics> {
    std::size_t operator()(const kestrava::PingStatistics& s) const noexcept;
};
