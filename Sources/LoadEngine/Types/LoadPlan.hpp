#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <variant>

#include "LoadEngine/Types/LoadTraffic.hpp"

namespace kestrava::load {

// The engine's whole task at one moment; workers switch to the newest plan
// at the start of their next pass.
struct LoadPlan {
    // No connections: open ones are closed, nothing is opened.
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // Keep `connections` open in all, opening at most openPerSecond a second.
    struct Concurrent {
        std::int64_t connections = 0;
        double openPerSecond = 0;
        LoadTraffic traffic;
        friend bool operator==(const Concurrent&, const Concurrent&) = default;
    };
    // perSecond short connections a second, one query each.
    struct Churn {
        double perSecond = 0;
        std::int64_t requestBytes = 0;
        std::int64_t responseBytes = 0;
        friend bool operator==(const Churn&, const Churn&) = default;
    };

    std::variant<Idle, Concurrent, Churn> value{Idle{}};

    static LoadPlan idle() { return {Idle{}}; }
    static LoadPlan concurrent(std::int64_t connections, double openPerSecond, LoadTraffic traffic) {
        return {Concurrent{connections, openPerSecond, std::move(traffic)}};
    }
    static LoadPlan churn(double perSecond, std::int64_t requestBytes, std::int64_t responseBytes) {
        return {Churn{perSecond, requestBytes, responseBytes}};
    }

    friend bool operator==(const LoadPlan&, const LoadPlan&) = default;
};

// {"idle":{}}, {"churn":{...}}, {"concurrent":{...,"traffic":{...}}}. Decoding
// wants exactly one case name (other members are ignored) and every field of
// the case, with DecodingError otherwise.
void to_json(nlohmann::json& j, const LoadPlan& plan);
void from_json(const nlohmann::json& j, LoadPlan& plan);

}  // namespace kestrava::load
