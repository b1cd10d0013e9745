#pragma once
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "Base/DecodingError.hpp"
#include "LanCore/Storage/JSONScalar.hpp"

namespace kestrava {

// Member reads of the probe's messages: a missing member (or JSON null, for an
// optional one) is absent; a present member of the wrong JSON type, a fraction
// or an out-of-range value for an integer fails with DecodingError.
struct ProbeJSON {
    ProbeJSON() = delete;
    using json = nlohmann::json;

    static const json& object(const json& j, const char* what) {
        if (!j.is_object()) throw DecodingError(std::string("esperado um objeto em ") + what);
        return j;
    }

    template <typename T>
    static std::optional<T> optional(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) return std::nullopt;
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            auto got = JSONScalar::convert<T>(*it);
            if (!got) throw DecodingError(std::string("valor inválido em \"") + key + "\"");
            return got;
        } else {
            return it->template get<T>();
        }
    }

    template <typename T>
    static T required(const json& obj, const char* key) {
        auto value = optional<T>(obj, key);
        if (!value) throw DecodingError(std::string("campo ausente \"") + key + "\"");
        return std::move(*value);
    }

    // JSON has no NaN or infinity: writing one is refused.
    static json number(double value) {
        if (!std::isfinite(value)) throw std::invalid_argument("número não finito numa mensagem de controle");
        return value;
    }

    template <typename T>
    static void putOptional(json& obj, const char* key, const std::optional<T>& value) {
        if (!value) return;
        if constexpr (std::is_floating_point_v<T>)
            obj[key] = number(*value);
        else
            obj[key] = *value;
    }
};

}  // namespace kestrava
