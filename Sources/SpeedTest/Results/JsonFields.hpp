#pragma once
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/DecodingError.hpp"
#include "LanCore/Storage/JSONScalar.hpp"

namespace kestrava::detail {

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

    template <typename T>
    static T decode(const json& v, const char* key) {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            auto got = JSONScalar::convert<T>(v);
            if (!got) throw DecodingError(std::string("Valor inválido no campo \"") + key + "\"");
            return *got;
        } else if constexpr (requires { nlohmann::adl_serializer<T>::from_json(v); }) {
            return nlohmann::adl_serializer<T>::from_json(v);
        } else {
            // Not v.get<T>(): clang can take a nested record for one without
            // a default constructor and refuse it.
            T value{};
            nlohmann::adl_serializer<T>::from_json(v, value);
            return value;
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
        return JSONScalar::convert<T>(*it);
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
        if constexpr (std::is_floating_point_v<T>)
            put(obj, key, *value);
        else
            obj[key] = *value;
    }
};

}  // namespace kestrava::detail
