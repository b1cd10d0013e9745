#pragma once
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrava::detail {

// Strict kind checks on values decoded by nlohmann-json, which is lax about
// kinds (it converts booleans and floats on request). Each reader looks at
// one value; callers turn a failure into their own error text.
struct StrictJSON {
    StrictJSON() = delete;

    enum class IntegerFailure {
        notInteger,  // missing, not a number, a boolean, not finite or with a fraction
        negative,
        tooLarge,
    };
    using IntegerRead = std::variant<std::uint64_t, IntegerFailure>;

    // The member of an object, or nullptr when `object` is no object or lacks the key.
    static const nlohmann::json* member(const nlohmann::json& object, std::string_view key) noexcept;

    // A number that is not a boolean, is finite and has no fraction (4 and 4.0
    // alike), from 0 to `max`. A null pointer reads as missing.
    static IntegerRead integer(const nlohmann::json* value,
                               std::uint64_t max = std::numeric_limits<std::uint32_t>::max()) noexcept;

    // A number that is not a boolean and is finite.
    static std::optional<double> number(const nlohmann::json* value) noexcept;

    // A string, or nullptr.
    static const std::string* text(const nlohmann::json* value) noexcept;
};

}  // namespace kestrava::detail
