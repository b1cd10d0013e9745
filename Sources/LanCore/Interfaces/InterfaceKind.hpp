#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// The family of a network interface (NetInterface::Kind). Stored and sent as
// its raw text, which equals the case name.
enum class InterfaceKind { wifi, ethernet, thunderbolt, bridge, vpn, cellular, other };

struct InterfaceKinds {
    InterfaceKinds() = delete;
    static constexpr std::array<InterfaceKind, 7> allCases{
        InterfaceKind::wifi, InterfaceKind::ethernet, InterfaceKind::thunderbolt, InterfaceKind::bridge,
        InterfaceKind::vpn,  InterfaceKind::cellular, InterfaceKind::other};
    static std::string_view rawValue(InterfaceKind kind) noexcept;
    // The text shown to the user ("Wi-Fi", "Ponte", "VPN / túnel", …).
    static std::string_view label(InterfaceKind kind) noexcept;
    // The symbol name shown beside it.
    static std::string_view systemImage(InterfaceKind kind) noexcept;
    // Exact, case-sensitive raw text; nothing otherwise.
    static std::optional<InterfaceKind> fromRaw(std::string_view text) noexcept;
};

// JSON: the raw text; another text fails to decode.
void to_json(nlohmann::json& j, const InterfaceKind& kind);
void from_json(const nlohmann::json& j, InterfaceKind& kind);

}  // namespace kestrava
