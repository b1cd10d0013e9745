#pragma once
#include <array>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// The five-step grade of a measured value; a higher grade is better. Converts
// to its enumerator, so it compares, switches and orders by raw value.
struct Quality {
    enum Value : int { critical = 0, poor = 1, fair = 2, good = 3, excellent = 4 };

    Value value = critical;

    constexpr Quality() noexcept = default;
    constexpr Quality(Value v) noexcept : value(v) {}
    constexpr operator Value() const noexcept { return value; }

    // 0 to 4, else nullopt.
    static constexpr std::optional<Quality> fromRaw(int raw) noexcept {
        if (raw < critical || raw > excellent) return std::nullopt;
        return Quality(static_cast<Value>(raw));
    }
    constexpr int raw() const noexcept { return value; }

    // Worst first.
    static constexpr std::array<Quality, 5> allCases() noexcept {
        return {Quality(critical), Quality(poor), Quality(fair), Quality(good), Quality(excellent)};
    }

    // "Crítico", "Ruim", "Regular", "Bom", "Excelente".
    std::string_view label() const noexcept;

    // Each tests the bounds from the best grade down, inclusive; a value that
    // meets none, not-a-number included, is critical.
    static Quality internetLatency(double ms) noexcept;  // 20 / 40 / 80 / 150
    static Quality lanLatency(double ms) noexcept;       // 1 / 3 / 10 / 50
    static Quality jitter(double ms) noexcept;           // 2 / 5 / 15 / 30
    static Quality packetLoss(double percent) noexcept;  // 0 / 0.5 / 2 / 5
    static Quality internetSpeed(double mbps) noexcept;  // 300 / 100 / 25 / 10
    static Quality wifiSignal(double dBm) noexcept;      // -50 / -60 / -67 / -75
    static Quality wifiSNR(double dB) noexcept;          // 40 / 25 / 15 / 10
};

std::ostream& operator<<(std::ostream& out, Quality quality);

// JSON: the raw integer. Another number throws DecodingError.
void to_json(nlohmann::json& j, const Quality& quality);
void from_json(const nlohmann::json& j, Quality& quality);

}  // namespace kestrava
