#pragma once
#include "Base/DecodingError.hpp"
#include "LanCore/Storage/JSONScalar.hpp"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

namespace kestrava::detail {

// Strict readers and finite-only writers for the stored test records. A read
// refuses a missing required key and a value of the wrong type (a boolean is
// no number, a fraction no integer, a negative no unsigned counter) with a
// DecodingError; an optional key that is missing or null reads as absent.
// Writes leave absent optionals out and refuse NaN and infinity.
struct RecordFields {
    RecordFields() = delete;

    using json = nlohmann::json;
    using ordered = nlohmann::ordered_json;

    template <typename T>
    static T required(const json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end()) throw DecodingError(std::string("Falta o campo ") + key);
        auto value = JSONScalar::convert<T>(*it);
        if (!value) throw DecodingError(std::string("Campo inválido: ") + key);
        return *value;
    }

    template <typename T>
    static std::optional<T> optional(const json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        auto value = JSONScalar::convert<T>(*it);
        if (!value) throw DecodingError(std::string("Campo inválido: ") + key);
        return value;
    }

    static double finite(double value, const char* key) {
        if (!std::isfinite(value)) throw DecodingError(std::string("Número não finito em ") + key);
        return value;
    }

    template <typename T>
    static void put(ordered& object, const char* key, const T& value) {
        if constexpr (std::is_floating_point_v<T>)
            object[key] = finite(value, key);
        else
            object[key] = value;
    }

    template <typename T>
    static void put(ordered& object, const char* key, const std::optional<T>& value) {
        if (value) put(object, key, *value);
    }
};

}  // namespace kestrava::detail
