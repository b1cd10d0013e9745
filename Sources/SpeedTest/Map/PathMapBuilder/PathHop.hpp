#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "LanCore/Address/IPv4Address.hpp"

namespace kestrava {

// One hop of a route trace; a silent hop has neither address nor time.
struct PathHop {
    std::optional<IPv4Address> address;
    std::optional<double> rttMs;
    friend bool operator==(const PathHop&, const PathHop&) = default;
};

// {"address": dotted text, "rttMs": number}, absent values left out; either
// key may be missing. A malformed address throws DecodingError.
void to_json(nlohmann::json& j, const PathHop& hop);
void from_json(const nlohmann::json& j, PathHop& hop);

}  // namespace kestrava
