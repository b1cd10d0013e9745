#include "SpeedTest/Probe/Origin/PeerRequestFields.hpp"

#include <cmath>
#include <limits>

namespace kestrava {

namespace {

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A float that holds an integer exactly inside the signed 64-bit range.
std::optional<std::int64_t> exactInteger(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    if (value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> PeerRequestFields::integer(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) return exactInteger(value->get<double>());
    return std::nullopt;
}

std::optional<std::uint32_t> PeerRequestFields::low32(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    if (value->is_number_integer())
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
    if (value->is_number_float()) {
        if (const auto v = exactInteger(value->get<double>()))
            return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v));
    }
    return std::nullopt;
}

std::optional<double> PeerRequestFields::real(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    const double v = value->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace kestrava
