#include <gtest/gtest.h>

#include <limits>

#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"

namespace kestrava {
namespace {

TEST(LoadFormat, Table) {
    struct Case {
        std::string got, want;
    };
    const std::vector<Case> cases{
        {LoadFormat::bytes(0), "vazia"},
        {LoadFormat::bytes(1023), "1023 B"},
        {LoadFormat::bytes(-5), "-5 B"},
        {LoadFormat::bytes(1024), "1 kB"},
        {LoadFormat::bytes(1536), "1 kB"},
        {LoadFormat::bytes(1048575), "1023 kB"},
        {LoadFormat::bytes(1048576), "1 MB"},
        {LoadFormat::kbps(0), "sem limite"},
        {LoadFormat::kbps(999), "999 kbit/s"},
        {LoadFormat::kbps(1000), "1 Mbit/s"},
        {LoadFormat::kbps(1500), "1,5 Mbit/s"},
        {LoadFormat::kbps(100000), "100 Mbit/s"},
        {LoadFormat::duration(0), "24 h (máximo)"},
        {LoadFormat::duration(45), "45 min"},
        {LoadFormat::duration(60), "1 h"},
        {LoadFormat::duration(90), "1 h 30 min"},
        {LoadFormat::duration(480), "8 h"},
        {LoadFormat::list({}), ""},
        {LoadFormat::list({"a"}), "a"},
        {LoadFormat::list({"a", "b"}), "a e b"},
        {LoadFormat::list({"a", "b", "c"}), "a, b e c"},
        {LoadFormat::rate(0.2), "0,2"},
        {LoadFormat::rate(5), "5"},
        {LoadFormat::count(12345), "12.345"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LoadTime, Clock) {
    struct Case {
        double seconds;
        const char* want;
    };
    for (const auto& c : std::vector<Case>{{59.9, "0:59"},
                                           {61, "1:01"},
                                           {247, "4:07"},
                                           {3600, "1:00:00"},
                                           {3723, "1:02:03"},
                                           {-3, "0:00"},
                                           {std::numeric_limits<double>::quiet_NaN(), "0:00"},
                                           {std::numeric_limits<double>::infinity(), "0:00"}})
        EXPECT_EQ(LoadTime::clock(c.seconds), c.want) << c.seconds;
}

TEST(LoadFormatTest, UpperFirst) {
    EXPECT_EQ(LoadFormat::upperFirst("mínimo 1"), "Mínimo 1");
    EXPECT_EQ(LoadFormat::upperFirst("é do rádio"), "É do rádio");
    EXPECT_EQ(LoadFormat::upperFirst("÷ resto"), "÷ resto");
    EXPECT_EQ(LoadFormat::upperFirst("7 s"), "7 s");
    EXPECT_EQ(LoadFormat::upperFirst(""), "");
}

}  // namespace
}  // namespace kestrava
