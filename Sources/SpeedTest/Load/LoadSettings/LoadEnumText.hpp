#pragma once
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "Base/DecodingError.hpp"

namespace kestrava::detail {

// The raw texts of a small text-valued enumeration whose cases count from 0,
// read exactly and written as themselves.
template <typename E, std::size_t N>
struct LoadEnumText {
    std::array<std::string_view, N> texts;
    const char* what;

    std::string_view raw(E value) const { return texts[static_cast<std::size_t>(value)]; }

    std::optional<E> parse(std::string_view text) const {
        for (std::size_t i = 0; i < N; ++i)
            if (texts[i] == text) return static_cast<E>(i);
        return std::nullopt;
    }

    void write(nlohmann::json& j, E value) const { j = std::string(raw(value)); }

    E read(const nlohmann::json& j) const {
        auto parsed = j.is_string() ? parse(j.get_ref<const std::string&>()) : std::nullopt;
        if (!parsed) throw DecodingError(std::string(what) + " inválido: " + j.dump());
        return *parsed;
    }
};

}  // namespace kestrava::detail
