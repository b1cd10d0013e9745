#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "LoadEngine/Types/LoadFailureKind.hpp"

namespace kestrava::load {

// How many load connections this computer can hold.
struct LoadLocalCapacity {
    std::int64_t fileDescriptors = 0;
    std::int64_t ephemeralPorts = 0;
    std::int64_t maxConnections = 0;

    friend bool operator==(const LoadLocalCapacity&, const LoadLocalCapacity&) = default;
};

std::string_view rawValue(LoadLocalLimit limit);
std::optional<LoadLocalLimit> loadLocalLimit(std::string_view text);
// "ports" or "fileDescriptors"; any other text throws DecodingError.
void to_json(nlohmann::json& j, const LoadLocalLimit& limit);
void from_json(const nlohmann::json& j, LoadLocalLimit& limit);

}  // namespace kestrava::load
