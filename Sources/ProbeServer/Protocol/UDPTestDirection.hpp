#pragma once
#include <array>
#include <optional>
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

}  // namespace kestrava
