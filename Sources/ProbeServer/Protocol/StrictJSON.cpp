#include "ProbeServer/Protocol/StrictJSON.hpp"

#include <cmath>

namespace kestrava::detail {

const nlohmann::json* StrictJSON::member(const nlohmann::json& object, std::string_view key) noexcept {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

StrictJSON::IntegerRead StrictJSON::integer(const nlohmann::json* value, std::uint64_t max) noexcept {
    if (value == nullptr) return IntegerFailure::notInteger;
    switch (value->type()) {
    case nlohmann::json::value_t::number_unsigned: {
        const auto v = value->get_ref<const nlohmann::json::number_unsigned_t&>();
        if (v > max) return IntegerFailure::tooLarge;
        return static_cast<std::uint64_t>(v);
    }
    case nlohmann::json::value_t::number_integer: {
        const auto v = value->get_ref<const nlohmann::json::number_integer_t&>();
        if (v < 0) return IntegerFailure::negative;
        if (static_cast<std::uint64_t>(v) > max) return IntegerFailure::tooLarge;
        return static_cast<std::uint64_t>(v);
    }
    case nlohmann::json::value_t::number_float: {
        const double v = value->get_ref<const nlohmann::json::number_float_t&>();
        if (!std::isfinite(v) || std::trunc(v) != v) return IntegerFailure::notInteger;
        if (v < 0) return IntegerFailure::negative;
        // Compared as doubles: `max` up to 2^53 is exact, and anything at or
        // above 2^64 must not reach the conversion below.
        if (v > static_cast<double>(max) || v >= 18446744073709551616.0) return IntegerFailure::tooLarge;
        const auto u = static_cast<std::uint64_t>(v);
        if (u > max) return IntegerFailure::tooLarge;
        return u;
    }
    default: return IntegerFailure::notInteger;
    }
}

std::optional<double> StrictJSON::number(const nlohmann::json* value) noexcept {
    if (value == nullptr) return std::nullopt;
    double v = 0;
    switch (value->type()) {
    case nlohmann::json::value_t::number_unsigned:
        v = static_cast<double>(value->get_ref<const nlohmann::json::number_unsigned_t&>());
        break;
    case nlohmann::json::value_t::number_integer:
        v = static_cast<double>(value->get_ref<const nlohmann::json::number_integer_t&>());
        break;
    case nlohmann::json::value_t::number_float: v = value->get_ref<const nlohmann::json::number_float_t&>(); break;
    default: return std::nullopt;
    }
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

const std::string* StrictJSON::text(const nlohmann::json* value) noexcept {
    if (value == nullptr || !value->is_string()) return nullptr;
    return &value->get_ref<const std::string&>();
}

}  // namespace kestrava::detail
