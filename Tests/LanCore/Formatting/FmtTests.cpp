#include "LanCore/Formatting/Fmt.hpp"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <locale>
#include <set>
#include <sstream>

#include "Support/FormattedUnits.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

const std::string M = std::string(Fmt::minus);
const std::string Dash = std::string(Fmt::missing);
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(FmtTest, Constants) {
    EXPECT_EQ(Fmt::minus, "\u2212");
    EXPECT_EQ(Fmt::missing, "\u2014");
    EXPECT_EQ(Fmt::locale, "pt_BR");
}

TEST(FmtTest, NumberRoundsHalfEvenOnTheShortestText) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const Case cases[] = {
        {1234.5, 1, "1.234,5"},
        {-1.5, 1, M + "1,5"},
        {0.125, 2, "0,12"},
        {0.135, 2, "0,14"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {0.45, 1, "0,4"},
        {0.451, 1, "0,5"},
        {999.96, 1, "1.000,0"},
        {9.999, 2, "10,00"},
        {1234, 0, "1.234"},
        {12345678, 0, "12.345.678"},
        {123, 0, "123"},
        {0, 2, "0,00"},
        {0.0001, 3, "0,000"},
        {-0.0001, 2, M + "0,00"},  // a negative value keeps its sign, even at zero
        {-0.04, 1, M + "0,0"},
        {-0.4, 0, M + "0"},
        {-0.0, 0, "0"},
        {-0.0, 2, "0,00"},
        {1e-7, 8, "0,00000010"},
        {1e21, 0, "1.000.000.000.000.000.000.000"},
        {-1234567.891, 2, M + "1.234.567,89"},
        {7, -2, "7"},
        {NaN, 1, Dash},
        {Inf, 1, Dash},
        {-Inf, 0, Dash},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::number(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
}

TEST(FmtTest, IntegerKeepsTheHyphen) {
    EXPECT_EQ(Fmt::integer(12345), "12.345");
    EXPECT_EQ(Fmt::integer(-5), "-5");
    EXPECT_EQ(Fmt::integer(-1234), "-1.234");
    EXPECT_EQ(Fmt::integer(0), "0");
    EXPECT_EQ(Fmt::integer(999), "999");
    EXPECT_EQ(Fmt::integer(std::numeric_limits<std::int64_t>::min()), "-9.223.372.036.854.775.808");
}

TEST(FmtTest, SpeedParts) {
    struct Case {
        double mbps;
        const char* value;
        const char* unit;
    };
    const Case cases[] = {
        {0, "0", "Mbps"},        {-0.0, "0", "Mbps"},      {-3, "\u2014", "Mbps"},   {NaN, "\u2014", "Mbps"},
        {Inf, "\u2014", "Mbps"}, {994.9, "995", "Mbps"},   {995, "1,00", "Gbps"},    {9949, "9,95", "Gbps"},
        {9950, "10,0", "Gbps"},  // 9.95 is a tie; 9 is odd, so it rounds up
        {12345, "12,3", "Gbps"}, {100, "100", "Mbps"},     {99.96, "100,0", "Mbps"}, {94.3, "94,3", "Mbps"},
        {1, "1,00", "Mbps"},     {9.999, "10,00", "Mbps"}, {0.25, "250", "Kbps"},    {0.9996, "1.000", "Kbps"},
    };
    for (const auto& c : cases) {
        auto [value, unit] = Fmt::speedParts(c.mbps);
        EXPECT_EQ(value, c.value) << c.mbps;
        EXPECT_EQ(unit, c.unit) << c.mbps;
    }
}

TEST(FmtTest, Speed) {
    EXPECT_EQ(Fmt::speed(std::nullopt), Dash);
    EXPECT_EQ(Fmt::speed(-1), Dash + " Mbps");
    EXPECT_EQ(Fmt::speed(NaN), Dash + " Mbps");
    EXPECT_EQ(Fmt::speed(94.3), "94,3 Mbps");
    EXPECT_EQ(Fmt::speed(1250), "1,25 Gbps");
}

TEST(FmtTest, LinkSpeed) {
    struct Case {
        std::optional<std::uint64_t> bits;
        const char* text;
    };
    const Case cases[] = {
        {1'000'000'000, "1 Gbps"},     {2'500'000'000, "2,5 Gbps"}, {100'000'000, "100 Mbps"},
        {10'000'000'000, "10 Gbps"},   {866'700'000, "866,7 Mbps"}, {0, "\u2014"},
        {std::nullopt, "\u2014"},      {1'500'000, "1,5 Mbps"},     {10'000'000'000'000, "10000 Gbps"},
        {999'999'999, "1.000,0 Mbps"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::linkSpeed(c.bits), c.text) << c.bits.value_or(0);
}

TEST(FmtTest, Milliseconds) {
    EXPECT_EQ(Fmt::msValue(0.423), "0,42");
    EXPECT_EQ(Fmt::msValue(3.44), "3,4");
    EXPECT_EQ(Fmt::msValue(27.4), "27");
    EXPECT_EQ(Fmt::msValue(1234.4), "1.234");
    EXPECT_EQ(Fmt::ms(Inf), Dash);
    EXPECT_EQ(Fmt::ms(NaN), Dash);
    EXPECT_EQ(Fmt::ms(std::nullopt), Dash);
    EXPECT_EQ(Fmt::ms(3.44), "3,4 ms");
    EXPECT_EQ(Fmt::ms(-2), M + "2,00 ms");
}

TEST(FmtTest, PercentAndDecibels) {
    EXPECT_EQ(Fmt::percent(12.345, 1), "12,3%");
    EXPECT_EQ(Fmt::percent(12.5), "12,5%");
    EXPECT_EQ(Fmt::percent(std::nullopt), Dash);
    EXPECT_EQ(Fmt::percent(NaN, 1), Dash);
    EXPECT_EQ(Fmt::percent(-0.5, 1), M + "0,5%");
    EXPECT_EQ(Fmt::percent(-0.04, 1), M + "0,0%");
    EXPECT_EQ(Fmt::dBm(-67, 0), M + "67 dBm");
    EXPECT_EQ(Fmt::dBm(Inf, 0), Dash);
    EXPECT_EQ(Fmt::dB(32.25, 1), "32,2 dB");
    EXPECT_EQ(Fmt::dB(std::nullopt, 1), Dash);
}

TEST(FmtTest, Duration) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {9.96, "10,0 s"},
        {7.5, "7,5 s"},
        {42, "42 s"},
        {59.6, "60 s"},
        {0, "0,0 s"},
        {-0.0, "0,0 s"},
        {60, "1 min 00 s"},
        {65, "1 min 05 s"},
        {119.5, "2 min 00 s"},
        {3599.4, "59 min 59 s"},
        {3599.5, "1 h 00 min"},
        {7385, "2 h 03 min"},
        {-1, "\u2014"},
        {NaN, "\u2014"},
        {Inf, "\u2014"},
        {360000, "100 h 00 min"},
        {1e30, "2500000000000000 h 00 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::duration(c.seconds), c.text) << c.seconds;
}

TEST(FmtTest, ConfiguredSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {3, "3 s"},    {5, "5 s"},      {0, "0 s"},        {0.5, "0,5 s"}, {2.5, "2,5 s"},
        {2.96, "3 s"}, {2.94, "2,9 s"}, {3600, "3.600 s"}, {-1, "\u2014"}, {NaN, "\u2014"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::seconds(c.seconds), c.text) << c.seconds;
}

TEST(FmtTest, ByteCounts) {
    struct Case {
        std::uint64_t count;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {532, "532 bytes"},
        {999, "999 bytes"},
        {1000, "1 kB"},
        {15'400, "15 kB"},
        {999'999, "1 MB"},
        {1'500'000, "1,5 MB"},
        {1'000'000, "1 MB"},
        {2'345'678'901, "2,35 GB"},
        {1'000'000'000'000, "1 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "9,22 EB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::bytes(c.count), c.text) << c.count;
}

// Every unit a formatter writes is one of the listed units: whatever keeps a
// figure with its unit reads that list.
TEST(FmtTest, TheUnitsWrittenAreTheListedOnes) {
    const std::set<std::string_view> listed(Fmt::Unit::all.begin(), Fmt::Unit::all.end());
    for (const auto& text : testing::figuresOfEveryUnit()) {
        std::istringstream words(text);
        for (std::string word; words >> word;)
            if (!std::isdigit(static_cast<unsigned char>(word.front())) && !word.starts_with(M))
                EXPECT_TRUE(listed.contains(word)) << "\"" << word << "\" in \"" << text << "\"";
    }
}

class FmtDateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        ::setenv("TZ", "<-03>3", 1);  // São Paulo time, without needing tzdata
        ::tzset();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> saved_;
};

// 2025-12-25T18:52:07Z, 15:52:07 in São Paulo (UTC−3, no summer time since 2019).
const Fmt::Date christmas = Fmt::Date(std::chrono::seconds(1766688727));

TEST_F(FmtDateTest, DateAndTimeInTheLocalZone) {
    EXPECT_EQ(Fmt::dateTime(christmas), "25/12/2025 15:52");
    EXPECT_EQ(Fmt::time(christmas), "15:52:07");
    EXPECT_EQ(Fmt::time(Fmt::Date(std::chrono::seconds(1766635200))), "01:00:00");  // 04:00Z
}

TEST_F(FmtDateTest, RelativeAges) {
    const auto now = christmas;
    auto ago = [&](std::chrono::milliseconds d) { return Fmt::relative(now - d, now); };
    EXPECT_EQ(Fmt::relative(now + 1h, now), "agora");
    EXPECT_EQ(ago(0ms), "agora");
    EXPECT_EQ(ago(9900ms), "agora");
    EXPECT_EQ(ago(10s), "há 10 s");
    EXPECT_EQ(ago(59900ms), "há 59 s");
    EXPECT_EQ(ago(60s), "há 1 min");
    EXPECT_EQ(ago(3599s), "há 59 min");
    EXPECT_EQ(ago(3600s), "há 1 h");
    EXPECT_EQ(ago(86399s), "há 23 h");
    EXPECT_EQ(ago(86400s), Fmt::dateTime(now - 86400s));
    EXPECT_EQ(ago(86400s), "24/12/2025 15:52");
}

// Under a comma-decimal process locale every text stays the same, because
// nothing here goes through printf or iostream formatting.
TEST(FmtLocaleTest, ProcessLocaleChangesNothing) {
    const auto sample = [] {
        return Fmt::number(1234.5, 2) + "|" + Fmt::integer(-1234567) + "|" + Fmt::speed(94.3) + "|" +
               Fmt::linkSpeed(2'500'000'000) + "|" + Fmt::ms(0.423) + "|" + Fmt::percent(12.345, 1) + "|" +
               Fmt::dBm(-67.25, 1) + "|" + Fmt::duration(7.5) + "|" + Fmt::duration(65) + "|" + Fmt::bytes(1'500'000) +
               "|" + Fmt::number(-0.135, 2);
    };
    const auto dates = [] {
        return Fmt::dateTime(christmas) + "|" + Fmt::time(christmas) + "|" + Fmt::relative(christmas, christmas + 90s);
    };
    const std::string before = sample();
    const std::string datesBefore = dates();
    EXPECT_EQ(before, "1.234,50|-1.234.567|94,3 Mbps|2,5 Gbps|0,42 ms|12,3%|" + M +
                          "67,2 dBm|7,5 s|1 min 05 s|1,5 MB|" + M + "0,14");

    const char* found = nullptr;
    for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no comma-decimal locale installed (try: localedef -i pt_BR -f UTF-8 pt_BR.UTF-8)";
    std::locale previous = std::locale::global(std::locale(found));
    ASSERT_EQ(*std::localeconv()->decimal_point, ',') << found;
    const std::string after = sample();
    const std::string datesAfter = dates();
    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(after, before) << "under " << found;
    EXPECT_EQ(datesAfter, datesBefore) << "under " << found;
}

}  // namespace
}  // namespace kestrava
