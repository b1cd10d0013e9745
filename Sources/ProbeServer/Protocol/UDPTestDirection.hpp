#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Who sends in a UDP test; travels as its text.
enum class UDPTestDirection {
    upload,    // the client sends to the probe
    download,  // the probe sends to the client
};

constexpr std::array<UDPTestDirection, 2> allUDPTestDirections{UDPTestDirection::upload, UDPTestDirection::download};

constexpr std::string_view rawValue(UDPTestDirection d) noexcept {
    return d == UDPTestDirection::upload ? std::string_view("upload") : std::string_view("download");
}

// Exact, case-sensitive match of the raw text.
constexpr std::optional<UDPTestDirection> udpTestDirection(std::string_view text) noexcept {
    for (UDPTestDirection d : allUDPTestDirections)
        if (rawValue(d) == text) return d;
    return std::nullopt;
}

// Encoded as its text.
inline void to_json(nlohmann::json& j, UDPTestDirection d) { j = std::string(rawValue(d)); }

}  // namespace kestrava
