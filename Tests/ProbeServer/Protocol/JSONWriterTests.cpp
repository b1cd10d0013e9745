#include <clocale>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>

#include "ProbeServer/Protocol/JSON.hpp"

using namespace kestrava;

namespace {

struct FormatCase {
    double value;
    int decimals;
    const char* text;
};

}  // namespace

TEST(JSONFormat, FixedDecimalsWithTrailingZerosDropped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const FormatCase cases[] = {
        {2.5, 3, "2.5"},
        {100, 3, "100"},
        {0.0004, 3, "0"},
        {-0.0001, 3, "0"},
        {-0.0, 1, "0"},
        {-0.0, 0, "0"},
        {12, 0, "12"},
        {120, 0, "120"},  // no stripping without decimals
        {1.23456789123, 12, "1.234567891"},
        {1.5, -3, "2"},  // negative decimals count as 0; C rounding of the exact value
        {0.12345, 4, "0.1235"},
        {0.5, 4, "0.5"},
        {-2.25, 1, "-2.2"},  // exact binary tie: round half to even as printf does
        {-1.75, 3, "-1.75"},
        {1e21, 1, "1000000000000000000000"},
        {nan, 3, "0"},
        {inf, 3, "0"},
        {-inf, 0, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(JSON::format(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
}

TEST(JSONFormat, MatchesTheCLibraryAndIgnoresTheLocale) {
    // A locale with a decimal comma must not leak into the wire.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    const bool haveComma = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(JSON::format(1234.5, 2), "1234.5");
    std::setlocale(LC_NUMERIC, "C");

    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> magnitude(-9, 9);
    std::uniform_int_distribution<int> decimals(0, 9);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::pow(10.0, magnitude(random)) * (random() % 2 ? 1 : -1);
        const int d = decimals(random);
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*f", d, x);
        std::string expected = buffer;
        if (d > 0) {
            while (expected.back() == '0') expected.pop_back();
            if (expected.back() == '.') expected.pop_back();
        }
        if (expected == "-0") expected = "0";
        ASSERT_EQ(JSON::format(x, d), expected) << x << " / " << d;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!haveComma) GTEST_LOG_(INFO) << "no comma locale installed; checked with the C locale only";
}

TEST(JSONWriter, EscapesOnlyQuotesBackslashesAndControlBytes) {
    const std::string text = "a\"\\\t\n";
    const std::string written = JSON::string(text).text();
    EXPECT_EQ(written, "\"a\\\"\\\\\\t\\n\"");
    EXPECT_EQ(written.size(), 11u);
    EXPECT_EQ(JSON::string("\r\x1b\x01/").text(), "\"\\r\\u001b\\u0001/\"");
    EXPECT_EQ(JSON::string("não").text(), "\"não\"");
    EXPECT_EQ(JSON::string(std::string("a\0b", 3)).text(), "\"a\\u0000b\"");
    EXPECT_EQ(JSON::string("\x7f").text(), "\"\x7f\"");
}

TEST(JSONWriter, CompactWithKeysInTheGivenOrder) {
    const JSON message = JSON::object({
        {"type", JSON::string("error")},
        {"code", JSON::string("invalid")},
        {"message", JSON::string("x")},
        {"code", JSON::null()},  // duplicates are kept
    });
    EXPECT_EQ(message.text(), R"({"type":"error","code":"invalid","message":"x","code":null})");

    const JSON nested =
        JSON::array({JSON::integer(-5), JSON::uinteger(18446744073709551615ull), JSON::boolean(true),
                     JSON::boolean(false), JSON::array({}), JSON::object({}), JSON::number(0.1, 1), JSON::null()});
    EXPECT_EQ(nested.text(), "[-5,18446744073709551615,true,false,[],{},0.1,null]");
    EXPECT_EQ(JSON::integer(std::numeric_limits<std::int64_t>::min()).text(), "-9223372036854775808");

    Bytes bytes{'x'};
    JSON::integer(7).write(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "x7");
}

TEST(JSONWriter, EqualityIsByWrittenBytes) {
    EXPECT_EQ(JSON::number(1.0, 3), JSON::integer(1));
    EXPECT_EQ(JSON::uinteger(1), JSON::integer(1));
    EXPECT_FALSE(JSON::number(1.5, 0) == JSON::number(1.5, 1));
    EXPECT_FALSE(JSON::string("1") == JSON::integer(1));
}
