#include "LanCore/Formatting/Quality.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kestrava {

namespace {

// Lower is better: the first bound the value is at or below.
Quality atMost(double v, double excellent, double good, double fair, double poor) noexcept {
    if (v <= excellent) return Quality::excellent;
    if (v <= good) return Quality::good;
    if (v <= fair) return Quality::fair;
    if (v <= poor) return Quality::poor;
    return Quality::critical;
}

// Higher is better: the first bound the value is at or above.
Quality atLeast(double v, double excellent, double good, double fair, double poor) noexcept {
    if (v >= excellent) return Quality::excellent;
    if (v >= good) return Quality::good;
    if (v >= fair) return Quality::fair;
    if (v >= poor) return Quality::poor;
    return Quality::critical;
}

}  // namespace

std::string_view Quality::label() const noexcept {
    switch (value) {
    case critical: return "Crítico";
    case poor: return "Ruim";
    case fair: return "Regular";
    case good: return "Bom";
    case excellent: return "Excelente";
    }
    return "Crítico";
}

Quality Quality::internetLatency(double ms) noexcept { return atMost(ms, 20, 40, 80, 150); }
Quality Quality::lanLatency(double ms) noexcept { return atMost(ms, 1, 3, 10, 50); }
Quality Quality::jitter(double ms) noexcept { return atMost(ms, 2, 5, 15, 30); }
Quality Quality::packetLoss(double percent) noexcept { return atMost(percent, 0, 0.5, 2, 5); }
Quality Quality::internetSpeed(double mbps) noexcept { return atLeast(mbps, 300, 100, 25, 10); }
Quality Quality::wifiSignal(double dBm) noexcept { return atLeast(dBm, -50, -60, -67, -75); }
Quality Quality::wifiSNR(double dB) noexcept { return atLeast(dB, 40, 25, 15, 10); }

std::ostream& operator<<(std::ostream& out, Quality quality) { return out << quality.label(); }

void to_json(nlohmann::json& j, const Quality& quality) { j = quality.raw(); }

void from_json(const nlohmann::json& j, Quality& quality) {
    if (j.is_number_integer()) {
        const auto raw = j.get<long long>();
        if (auto q = raw >= 0 && raw <= 4 ? Quality::fromRaw(static_cast<int>(raw)) : std::nullopt) {
            quality = *q;
            return;
        }
    } else if (j.is_number_float()) {
        // A whole number written as a double still names a grade.
        const double d = j.get<double>();
        if (d >= 0 && d <= 4 && d == static_cast<int>(d)) {
            quality = static_cast<Quality::Value>(static_cast<int>(d));
            return;
        }
    }
    throw DecodingError("Qualidade inválida: " + j.dump());
}

}  // namespace kestrava
