#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kestrava {

// Reads the members of a client's peer request. A value that does not convert
// exactly to the wanted type (a string, a fraction for an integer) counts as
// absent.
struct PeerRequestFields {
    PeerRequestFields() = delete;

    static std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key);
    // Any integer, its low 32 bits (so 4294967297 gives 1 and -1 gives 4294967295).
    static std::optional<std::uint32_t> low32(const nlohmann::json& object, std::string_view key);
    // A finite number.
    static std::optional<double> real(const nlohmann::json& object, std::string_view key);
};

}  // namespace kestrava
