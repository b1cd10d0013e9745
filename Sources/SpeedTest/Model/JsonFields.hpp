#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "LanCore/Address/DecodingError.hpp"

namespace kestrava {

// The readers and writers behind the records' JSON forms. Strict reads refuse
// a missing required key and any value of the wrong type (DecodingError);
// lenient reads turn anything unexpected into nullopt. Writes refuse NaN and
// infinity, which JSON cannot hold and which would come back as null.
struct JsonFields {
    JsonFields() = delete;

    using json = nlohmann::json;

    static const json& object(const json& j, const char* what) {
        if (!j.is_object()) throw DecodingError(std::string("Esperado um objeto JSON em ") + what);
        return j;
    }

    // A value of exactly type T, or nullopt. Integers accept a number with no
    // fraction inside T's range; floating point accepts any number.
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
        } else if constexpr (std::is_integral_v<T>) {
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
                return static_cast<T>(u);
            }
            if (v.is_number_integer()) {
                auto s = v.get<std::int64_t>();
                if constexpr (std::is_unsigned_v<T>) {
                    if (s < 0 || static_cast<std::uint64_t>(s) > std::numeric_limits<T>::max()) return std::nullopt;
                } else {
                    if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max()) return std::nullopt;
                }
                return static_cast<T>(s);
            }
            if (v.is_number_float()) {
                double d = v.get<double>();
                if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
                if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
                    d >= static_cast<double>(std::numeric_limits<T>::max()) + 1.0)
                    return std::nullopt;
                return static_cast<T>(d);
            }
            return std::nullopt;
        } else {
            static_assert(sizeof(T) == 0, "no plain conversion for this type");
        }
    }

    template <typename T>
    static T decode(const json& v, const char* key) {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            auto got = convert<T>(v);
            if (!got) throw DecodingError(std::string("Valor inválido no campo \"") + key + "\"");
            return *got;
        } else {
            return v.get<T>();
        }
    }

    template <typename T>
    static T required(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) throw DecodingError(std::string("Campo obrigatório ausente: \"") + key + "\"");
        return decode<T>(*it, key);
    }

    // Missing or null: nullopt; present: must decode.
    template <typename T>
    static std::optional<T> optional(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) return std::nullopt;
        return decode<T>(*it, key);
    }

    template <typename T>
    static std::vector<T> requiredList(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) throw DecodingError(std::string("Campo obrigatório ausente: \"") + key + "\"");
        return decodeList<T>(*it, key);
    }

    template <typename T>
    static std::optional<std::vector<T>> optionalList(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) return std::nullopt;
        return decodeList<T>(*it, key);
    }

    template <typename T>
    static std::vector<T> decodeList(const json& v, const char* key) {
        if (!v.is_array()) throw DecodingError(std::string("Esperada uma lista no campo \"") + key + "\"");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& element : v) out.push_back(decode<T>(element, key));
        return out;
    }

    // Never throws: a missing, null or ill-typed value gives nullopt.
    template <typename T>
    static std::optional<T> lenient(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) return std::nullopt;
        return convert<T>(*it);
    }

    static json number(double value, const char* key) {
        if (!std::isfinite(value))
            throw std::invalid_argument(std::string("Número inválido (NaN ou infinito) no campo \"") + key + "\"");
        return value;
    }

    static void put(json& obj, const char* key, double value) { obj[key] = number(value, key); }

    template <typename T>
    static void putOptional(json& obj, const char* key, const std::optional<T>& value) {
        if (!value) return;
        if constexpr (std::is_floating_point_v<T>) put(obj, key, *value);
        else obj[key] = *value;
    }
};

}  // namespace kestrava
