#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "LanCore/Formatting/Quality.hpp"

namespace kestrava {

// The grade of the latency increase under load, from A+ to F. A worse grade
// compares smaller (F < D < … < A+).
class BufferbloatGrade {
public:
    enum Case : std::uint8_t { aPlus, a, b, c, d, f };

    constexpr BufferbloatGrade() noexcept = default;
    constexpr BufferbloatGrade(Case value) noexcept : case_(value) {}

    // Exclusive upper bounds 5, 30, 60, 200 and 400 ms; a negative increase
    // or NaN is A+.
    static BufferbloatGrade fromIncrease(double increaseMs) noexcept;
    // Exact, case-sensitive match of "A+", "A", "B", "C", "D", "F".
    static std::optional<BufferbloatGrade> fromRawValue(std::string_view text) noexcept;

    static constexpr std::array<Case, 6> allCases{aPlus, a, b, c, d, f};

    constexpr Case value() const noexcept { return case_; }
    std::string_view rawValue() const noexcept;
    std::string_view meaning() const noexcept;
    Quality quality() const noexcept;

    static std::string_view scaleText() noexcept;
    static std::string_view source() noexcept;

    friend constexpr bool operator==(BufferbloatGrade, BufferbloatGrade) noexcept = default;
    // A later position in allCases is the smaller grade.
    friend constexpr std::strong_ordering operator<=>(BufferbloatGrade l, BufferbloatGrade r) noexcept {
        return static_cast<int>(r.case_) <=> static_cast<int>(l.case_);
    }

private:
    Case case_ = aPlus;
};

// JSON: the raw value; any other text throws DecodingError.
void to_json(nlohmann::json& j, const BufferbloatGrade& grade);
void from_json(const nlohmann::json& j, BufferbloatGrade& grade);

}  // namespace kestrava

template <>
struct std::hash<kestrava::BufferbloatGrade> {
    std::size_t operator()(kestrava::BufferbloatGrade g) const noexcept { return std::hash<int>{}(g.value()); }
};
