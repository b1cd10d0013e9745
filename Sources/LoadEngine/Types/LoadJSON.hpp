#pragma once
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Base/DecodingError.hpp"
#include "LanCore/Storage/JSONScalar.hpp"

namespace kestrava::load::detail {

// Strict member reads of the load types' JSON: a missing member or one of the
// wrong type (a fraction or out-of-range value for an integer) is a DecodingError.
struct LoadJSON {
    LoadJSON() = delete;
    using json = nlohmann::json;

    static const json& object(const json& j, const char* what) {
        if (!j.is_object()) throw DecodingError(std::string("Esperado um objeto JSON em ") + what);
        return j;
    }

    template <typename T>
    static T required(const json& obj, const char* key) {
        auto it = obj.find(key);
        if (it == obj.end()) throw DecodingError(std::string("Campo obrigatório ausente: \"") + key + "\"");
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
            auto got = JSONScalar::convert<T>(*it);
            if (!got) throw DecodingError(std::string("Valor inválido no campo \"") + key + "\"");
            return *got;
        } else {
            return it->template get<T>();
        }
    }

    // JSON has no NaN or infinity; writing one is a caller's fault.
    static json number(double value, const char* key) {
        if (!std::isfinite(value))
            throw std::invalid_argument(std::string("Número inválido (NaN ou infinito) no campo \"") + key + "\"");
        return value;
    }
};

}  // namespace kestrava::load::detail
