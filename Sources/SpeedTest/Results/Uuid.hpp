#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// A 128-bit identifier of a record. Written as the canonical upper-case text
// with hyphens (8-4-4-4-12); read in either letter case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random (version 4) identifier.
    static Uuid random();
    static std::optional<Uuid> parse(std::string_view text) noexcept;
    std::string description() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// A text that does not parse throws DecodingError.
void to_json(nlohmann::json& j, const Uuid& id);
void from_json(const nlohmann::json& j, Uuid& id);

}  // namespace kestrava

template <>
struct std::hash<kestrava::Uuid> {
    std::size_t operator()(const kestrava::Uuid& id) const noexcept {
        std::size_t h = 0;
        for (auto b : id.bytes) h = h * 131 + b;
        return h;
    }
};
