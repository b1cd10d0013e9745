#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <variant>

#include "LoadEngine/Types/LoadStreamDirection.hpp"

namespace kestrava::load {

// What every connection of a concurrent plan does once the probe accepted it.
struct LoadTraffic {
    // Open and quiet; one 0-byte check query every checkSeconds (0 or less: none).
    struct Hold {
        double checkSeconds = 0;
        friend bool operator==(const Hold&, const Hold&) = default;
    };
    // perSecond queries a second, each with requestBytes of pad asking for responseBytes.
    struct Requests {
        double perSecond = 0;
        std::int64_t requestBytes = 0;
        std::int64_t responseBytes = 0;
        friend bool operator==(const Requests&, const Requests&) = default;
    };
    // Continuous streaming at kbpsPerConnection per direction (0: as fast as possible).
    struct Stream {
        LoadStreamDirection direction = LoadStreamDirection::download;
        std::int64_t kbpsPerConnection = 0;
        friend bool operator==(const Stream&, const Stream&) = default;
    };

    std::variant<Hold, Requests, Stream> value{Hold{}};

    static LoadTraffic hold(double checkSeconds) { return {Hold{checkSeconds}}; }
    static LoadTraffic requests(double perSecond, std::int64_t requestBytes, std::int64_t responseBytes) {
        return {Requests{perSecond, requestBytes, responseBytes}};
    }
    static LoadTraffic stream(LoadStreamDirection direction, std::int64_t kbpsPerConnection) {
        return {Stream{direction, kbpsPerConnection}};
    }

    friend bool operator==(const LoadTraffic&, const LoadTraffic&) = default;
};

// {"hold":{"checkSeconds":1}} and so on: one member named after the case.
void to_json(nlohmann::json& j, const LoadTraffic& traffic);
void from_json(const nlohmann::json& j, LoadTraffic& traffic);

}  // namespace kestrava::load
