#pragma once
#include "LanCore/Address/DecodingError.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>

namespace kestrava {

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
    static std::optional<T> convert(const json& v) {
        if constexpr (std::is_same_v<T, bool>) {
            if (v.is_boolean()) return v.get<bool>();
            return std::nullopt;
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (v.is_string()) return v.get<std::string>();
            return std::nullopt;
        } else if constexpr (std::is_floating_point_v<T>) {
            if (v.is_number()) return v.get<T>();
            return std::nullopt;
        } else {
            static_assert(std::is_integral_v<T>);
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
                return static_cast<T>(u);
            }
            if (v.is_number_integer()) {
                auto s = v.get<std::int64_t>();
                if constexpr (std::is_unsigned_v<T>) {
                    if (s < 0) return std::nullopt;
                } else if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) {
                    return std::nullopt;
                }
                return static_cast<T>(s);
            }
            if (v.is_number_float()) {
                // 4.0 reads as 4, as the system's own decoder does; 4.5 does not.
                double d = v.get<double>();
                if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
                // 2^63 and 2^64 are exact doubles; the limits themselves are not.
                constexpr double upper = std::is_unsigned_v<T> ? 18446744073709551616.0 : 9223372036854775808.0;
                if (d < static_cast<double>(std::numeric_limits<T>::min()) || d >= upper) return std::nullopt;
                if constexpr (sizeof(T) < 8) {
                    if (d > static_cast<double>(std::numeric_limits<T>::max())) return std::nullopt;
                }
                return static_cast<T>(d);
            }
            return std::nullopt;
        }
    }

    template <typename T>
    static T required(const json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end()) throw DecodingError(std::string("Falta o campo ") + key);
        auto value = convert<T>(*it);
        if (!value) throw DecodingError(std::string("Campo inválido: ") + key);
        return *value;
    }

    template <typename T>
    static std::optional<T> optional(const json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return std::nullopt;
        auto value = convert<T>(*it);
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

}  // namespace kestrava
