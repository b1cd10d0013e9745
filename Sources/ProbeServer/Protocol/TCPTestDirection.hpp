#pragma once
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Who sends in a TCP throughput test; travels as its text.
enum class TCPTestDirection {
    download,  // the probe sends
    upload,    // the client sends
    bidir,     // both at once
};

constexpr std::array<TCPTestDirection, 3> allTCPTestDirections{TCPTestDirection::download, TCPTestDirection::upload,
                                                               TCPTestDirection::bidir};

constexpr std::string_view rawValue(TCPTestDirection d) noexcept {
    switch (d) {
    case TCPTestDirection::download: return "download";
    case TCPTestDirection::upload: return "upload";
    case TCPTestDirection::bidir: return "bidir";
    }
    return "download";
}

// Exact, case-sensitive match of the raw text.
constexpr std::optional<TCPTestDirection> tcpTestDirection(std::string_view text) noexcept {
    for (TCPTestDirection d : allTCPTestDirections)
        if (rawValue(d) == text) return d;
    return std::nullopt;
}

// Encoded as its text.
inline void to_json(nlohmann::json& j, TCPTestDirection d) { j = std::string(rawValue(d)); }

}  // namespace kestrava
