#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ProbeServer/Protocol/Bytes.hpp"

namespace kestrava {

// A value the probe writes to its clients, with its own byte-exact compact
// writer: object keys stay in the order they were given (duplicates too),
// numbers carry a fixed number of decimals with trailing zeros dropped, and no
// white space is written. Parsing is nlohmann-json's job, not this type's.
class JSON {
public:
    struct Number {
        double value = 0;
        int decimals = 0;
    };
    using Array = std::vector<JSON>;
    using Member = std::pair<std::string, JSON>;
    using Object = std::vector<Member>;
    struct Null {};

    // Cases in their fixed order.
    using Value = std::variant<std::string, std::int64_t, std::uint64_t, Number, bool, Array, Object, Null>;

    JSON() : value_(Null{}) {}

    static JSON string(std::string text) { return JSON(Value(std::in_place_index<0>, std::move(text))); }
    static JSON integer(std::int64_t v) { return JSON(Value(std::in_place_index<1>, v)); }
    static JSON uinteger(std::uint64_t v) { return JSON(Value(std::in_place_index<2>, v)); }
    static JSON number(double v, int decimals) { return JSON(Value(std::in_place_index<3>, Number{v, decimals})); }
    static JSON boolean(bool v) { return JSON(Value(std::in_place_index<4>, v)); }
    static JSON array(Array items) { return JSON(Value(std::in_place_index<5>, std::move(items))); }
    static JSON object(Object members) { return JSON(Value(std::in_place_index<6>, std::move(members))); }
    static JSON null() { return JSON(); }

    const Value& value() const noexcept { return value_; }

    // Appends the compact text of the value.
    void write(Bytes& out) const;
    void write(std::string& out) const;
    std::string text() const;

    // The number text: "%.<d>f" with d = decimals limited to 0…9, point as the
    // separator whatever the process locale, then (d > 0) trailing zeros and a
    // trailing point removed; "-0" becomes "0". A value that is not finite is
    // written as "0": JSON has no NaN or infinity, and the client reads every
    // figure as an ordinary number.
    static std::string format(double value, int decimals);

    // Equal when the written bytes are equal (a 1.0 with 3 decimals equals the integer 1).
    friend bool operator==(const JSON& a, const JSON& b);

private:
    explicit JSON(Value v) : value_(std::move(v)) {}
    template <typename Out>
    void writeTo(Out& out) const;

    Value value_;
};

}  // namespace kestrava
