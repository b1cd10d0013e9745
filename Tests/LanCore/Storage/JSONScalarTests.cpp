#include "LanCore/Storage/JSONScalar.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {
namespace {

using json = nlohmann::json;

TEST(JSONScalarTest, TypesDoNotStandInForEachOther) {
    EXPECT_EQ(JSONScalar::convert<bool>(json(true)), true);
    EXPECT_EQ(JSONScalar::convert<bool>(json(1)), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<int>(json(true)), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<double>(json("1")), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<std::string>(json(1)), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<std::string>(json("ok")), "ok");
    EXPECT_EQ(JSONScalar::convert<double>(json(3)), 3.0);
    EXPECT_EQ(JSONScalar::convert<double>(json(nullptr)), std::nullopt);
}

// Whole numbers only, inside the type's range, however the JSON text wrote them.
TEST(JSONScalarTest, IntegersFromTextKeepToTheirRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> asInt64;
        std::optional<std::uint16_t> asUInt16;
        std::optional<std::uint64_t> asUInt64;
    };
    const Case cases[] = {
        {"4", 4, 4, 4},
        {"4.0", 4, 4, 4},
        {"4.5", std::nullopt, std::nullopt, std::nullopt},
        {"-1", -1, std::nullopt, std::nullopt},
        {"-1.0", -1, std::nullopt, std::nullopt},
        {"65535", 65535, 65535, 65535},
        {"65536", 65536, std::nullopt, 65536},
        {"65535.0", 65535, 65535, 65535},
        {"65536.0", 65536, std::nullopt, 65536},
        {"9223372036854775807", INT64_MAX, std::nullopt, 9223372036854775807ull},
        {"9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808ull},
        {"9223372036854775808.0", std::nullopt, std::nullopt, 9223372036854775808ull},
        {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
        {"18446744073709551616.0", std::nullopt, std::nullopt, std::nullopt},
        {"1e400", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const json v = json::parse(c.text, nullptr, false);
        EXPECT_EQ(JSONScalar::convert<std::int64_t>(v), c.asInt64) << c.text;
        EXPECT_EQ(JSONScalar::convert<std::uint16_t>(v), c.asUInt16) << c.text;
        EXPECT_EQ(JSONScalar::convert<std::uint64_t>(v), c.asUInt64) << c.text;
    }
}

// A value built in memory from a signed integer is held as one; a narrower
// unsigned type still refuses what it cannot hold instead of cutting it.
TEST(JSONScalarTest, SignedHeldValuesDoNotWrapIntoNarrowTypes) {
    EXPECT_EQ(JSONScalar::convert<std::uint16_t>(json(std::int64_t{70000})), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<std::uint16_t>(json(std::int64_t{65535})), 65535);
    EXPECT_EQ(JSONScalar::convert<std::int8_t>(json(std::int64_t{-129})), std::nullopt);
    EXPECT_EQ(JSONScalar::convert<std::int8_t>(json(std::int64_t{-128})), -128);
}

}  // namespace
}  // namespace kestrava
