#include "LanCore/Interfaces/InterfaceKind.hpp"

#include "Base/DecodingError.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

std::string_view InterfaceKinds::rawValue(InterfaceKind kind) noexcept {
    switch (kind) {
    case InterfaceKind::wifi: return "wifi";
    case InterfaceKind::ethernet: return "ethernet";
    case InterfaceKind::thunderbolt: return "thunderbolt";
    case InterfaceKind::bridge: return "bridge";
    case InterfaceKind::vpn: return "vpn";
    case InterfaceKind::cellular: return "cellular";
    case InterfaceKind::other: return "other";
    }
    return "other";
}

std::string_view InterfaceKinds::label(InterfaceKind kind) noexcept {
    switch (kind) {
    case InterfaceKind::wifi: return "Wi-Fi";
    case InterfaceKind::ethernet: return "Ethernet";
    case InterfaceKind::thunderbolt: return "Thunderbolt";
    case InterfaceKind::bridge: return "Ponte";
    case InterfaceKind::vpn: return "VPN / túnel";
    case InterfaceKind::cellular: return "Celular";
    case InterfaceKind::other: return "Outra";
    }
    return "Outra";
}

std::string_view InterfaceKinds::systemImage(InterfaceKind kind) noexcept {
    switch (kind) {
    case InterfaceKind::wifi: return "wifi";
    case InterfaceKind::ethernet: return "cable.connector.horizontal";
    case InterfaceKind::thunderbolt: return "bolt.horizontal";
    case InterfaceKind::bridge: return "point.3.connected.trianglepath.dotted";
    case InterfaceKind::vpn: return "lock.shield";
    case InterfaceKind::cellular: return "antenna.radiowaves.left.and.right";
    case InterfaceKind::other: return "network";
    }
    return "network";
}

std::optional<InterfaceKind> InterfaceKinds::fromRaw(std::string_view text) noexcept {
    for (auto kind : allCases)
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const InterfaceKind& kind) { j = std::string(InterfaceKinds::rawValue(kind)); }

void from_json(const nlohmann::json& j, InterfaceKind& kind) {
    if (!j.is_string()) throw DecodingError("Tipo de interface inválido: " + j.dump());
    const auto& text = j.get_ref<const std::string&>();
    auto value = InterfaceKinds::fromRaw(text);
    if (!value) throw DecodingError("Tipo de interface inválido: " + text);
    kind = *value;
}

}  // namespace kestrava
