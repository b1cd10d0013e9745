#include "LanCore/ICMP/PingStatistics.hpp"

#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONScalar.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace kestrava {

PingStatistics::PingStatistics(const std::vector<std::optional<double>>& samples) {
    sent = static_cast<int>(samples.size());
    std::vector<double> values;
    values.reserve(samples.size());
    for (const auto& s : samples)
        if (s) values.push_back(*s);
    received = static_cast<int>(values.size());
    if (values.empty()) return;

    const std::size_t n = values.size();
    double sum = 0;
    for (double v : values) sum += v;
    const double avg = sum / static_cast<double>(n);

    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const double median = (n % 2 == 1) ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;

    double stddev = 0;
    double jitter = 0;
    if (n > 1) {
        double squares = 0;
        for (double v : values) squares += (v - avg) * (v - avg);
        stddev = std::sqrt(squares / static_cast<double>(n - 1));
        // Series order, not sorted: a lost attempt's neighbours count as consecutive.
        double diffs = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) diffs += std::fabs(values[i + 1] - values[i]);
        jitter = diffs / static_cast<double>(n - 1);
    }

    minMs = *std::min_element(values.begin(), values.end());
    maxMs = *std::max_element(values.begin(), values.end());
    avgMs = avg;
    medianMs = median;
    stddevMs = stddev;
    jitterMs = jitter;
}

double PingStatistics::lossPercent() const noexcept {
    if (sent == 0) return 0;
    return static_cast<double>(lost()) / static_cast<double>(sent) * 100.0;
}

namespace {

void putOptional(nlohmann::json& j, const char* key, const std::optional<double>& v) {
    if (v) j[key] = *v;
}

// Missing or null: absent, as the other record readers take it; present: a number.
std::optional<double> getOptional(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    auto value = JSONScalar::convert<double>(*it);
    if (!value) throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" não é um número", &*it);
    return value;
}

// A whole number read at 64 bits and refused, not wrapped, outside 0…INT_MAX.
int getCount(const nlohmann::json& j, const char* key) {
    const auto& v = j.at(key);
    const auto count = JSONScalar::convert<std::int64_t>(v);
    if (!count)
        throw nlohmann::json::type_error::create(302, std::string("\"") + key + "\" não é um número inteiro", &v);
    if (*count < 0 || *count > std::numeric_limits<int>::max())
        throw nlohmann::json::out_of_range::create(406, std::string("\"") + key + "\" fora do limite", &v);
    return static_cast<int>(*count);
}

}  // namespace

void to_json(nlohmann::json& j, const PingStatistics& s) {
    j = nlohmann::json::object();
    j["sent"] = s.sent;
    j["received"] = s.received;
    putOptional(j, "minMs", s.minMs);
    putOptional(j, "avgMs", s.avgMs);
    putOptional(j, "maxMs", s.maxMs);
    putOptional(j, "medianMs", s.medianMs);
    putOptional(j, "stddevMs", s.stddevMs);
    putOptional(j, "jitterMs", s.jitterMs);
}

void from_json(const nlohmann::json& j, PingStatistics& s) {
    PingStatistics r;
    r.sent = getCount(j, "sent");
    r.received = getCount(j, "received");
    r.minMs = getOptional(j, "minMs");
    r.avgMs = getOptional(j, "avgMs");
    r.maxMs = getOptional(j, "maxMs");
    r.medianMs = getOptional(j, "medianMs");
    r.stddevMs = getOptional(j, "stddevMs");
    r.jitterMs = getOptional(j, "jitterMs");
    s = r;
}

}  // namespace kestrava

std::size_t std::hash<kestrava::PingStatistics>::operator()(const kestrava::PingStatistics& s) const noexcept {
    std::size_t h = std::hash<int>{}(s.sent);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int>{}(s.received));
    for (const auto* v : {&s.minMs, &s.avgMs, &s.maxMs, &s.medianMs, &s.stddevMs, &s.jitterMs})
        mix(std::hash<std::optional<double>>{}(*v));
    return h;
}
