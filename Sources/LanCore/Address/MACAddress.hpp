#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrava {

// An Ethernet hardware address of six bytes.
struct MACAddress {
    std::array<std::uint8_t, 6> bytes{};

    constexpr MACAddress() noexcept = default;
    constexpr explicit MACAddress(const std::array<std::uint8_t, 6>& value) noexcept : bytes(value) {}

    // Exactly six bytes, else nullopt.
    static std::optional<MACAddress> fromBytes(std::span<const std::uint8_t> bytes) noexcept;
    // "AA:BB:CC:DD:EE:FF", "-" separators (mixed allowed, one or two digits a
    // group, empty groups dropped), or twelve hex digits once dots are removed
    // ("AABB.CCDD.EEFF"). Spaces and tabs around it are ignored.
    static std::optional<MACAddress> parse(std::string_view text) noexcept;

    // What the system reports in place of a withheld hardware address.
    static const MACAddress privacyPlaceholder;  // 02:00:00:00:00:00

    std::string description() const;  // AA:BB:CC:DD:EE:FF
    std::string hexString() const;    // AABBCCDDEEFF
    std::string ouiPrefix() const;    // AABBCC

    constexpr bool isLocallyAdministered() const noexcept { return (bytes[0] & 0x02) != 0; }
    constexpr bool isMulticast() const noexcept { return (bytes[0] & 0x01) != 0; }
    constexpr bool isBroadcast() const noexcept {
        for (auto b : bytes)
            if (b != 0xFF) return false;
        return true;
    }
    constexpr bool isZero() const noexcept {
        for (auto b : bytes)
            if (b != 0) return false;
        return true;
    }
    bool isPrivacyPlaceholder() const noexcept;

    friend constexpr bool operator==(const MACAddress&, const MACAddress&) noexcept = default;
};

inline constexpr MACAddress MACAddress::privacyPlaceholder{std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0, 0}};

inline bool MACAddress::isPrivacyPlaceholder() const noexcept { return *this == privacyPlaceholder; }

std::ostream& operator<<(std::ostream& out, const MACAddress& address);

// JSON: the description text. A bad text throws DecodingError "MAC inválido: " + text.
void to_json(nlohmann::json& j, const MACAddress& address);
void from_json(const nlohmann::json& j, MACAddress& address);

}  // namespace kestrava

template <>
struct std::hash<kestrava::MACAddress> {
    std::size_t operator()(const kestrava::MACAddress& m) const noexcept {
        std::uint64_t v = 6;
        for (auto b : m.bytes) v = (v << 8) | b;
        return std::hash<std::uint64_t>{}(v);
    }
};
