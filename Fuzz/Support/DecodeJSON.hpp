#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

// The input read as a JSON document of T, as the product's readers do; none
// when it is not JSON or not a T.
template <typename T>
std::optional<T> decodedJSON(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    try {
        return document.get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
