#include "Base/DecodingError.hpp"
#include "LanCore/Storage/ISO8601.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

using namespace std::chrono;

TEST(ISO8601Test, WritesUtcAtWholeSeconds) {
    EXPECT_EQ(ISO8601::string(ISO8601::Date(seconds(1766688727))), "2025-12-25T18:52:07Z");
    EXPECT_EQ(ISO8601::string(ISO8601::Date(seconds(1766688727) + milliseconds(999))), "2025-12-25T18:52:07Z");
    EXPECT_EQ(ISO8601::string(ISO8601::Date(seconds(0))), "1970-01-01T00:00:00Z");
    EXPECT_EQ(ISO8601::string(ISO8601::Date(seconds(-1))), "1969-12-31T23:59:59Z");
    EXPECT_EQ(ISO8601::string(ISO8601::Date(seconds(951782400))), "2000-02-29T00:00:00Z");
}

TEST(ISO8601Test, ReadsInternetDateTimes) {
    struct Case {
        const char* text;
        long long seconds;
    };
    const Case cases[] = {
        {"2025-12-25T18:52:07Z", 1766688727},
        {"2025-12-25T15:52:07-03:00", 1766688727},
        {"2025-12-25T19:52:07+01:00", 1766688727},
        {"1970-01-01T00:00:00Z", 0},
        {"2000-02-29T00:00:00Z", 951782400},
        // The clock's first and last whole seconds.
        {"1677-09-21T00:12:44Z", -9223372036},
        {"2262-04-11T23:47:16Z", 9223372036},
        {"2262-04-11T23:47:16+00:01", 9223372036 - 60},
    };
    for (const auto& c : cases) {
        auto d = ISO8601::date(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(duration_cast<seconds>(d->time_since_epoch()).count(), c.seconds) << c.text;
    }
}

TEST(ISO8601Test, RejectsOtherForms) {
    for (const char* text :
         {"2025-12-25T18:52:07.5Z", "2025-12-25T18:52:07", "2025-12-25 18:52:07Z", "2025-12-25t18:52:07z",
          "2025-13-01T00:00:00Z", "2025-02-29T00:00:00Z", "2025-12-25T24:00:00Z", "2025-12-25T18:60:00Z",
          "2025-12-25T18:52:60Z", "2025-12-25T18:52:07+0300", "25-12-25T18:52:07Z", "", "2025-12-25T18:52:07Z ",
          // Beyond what the clock holds: no overflow into another date.
          "2262-04-11T23:47:17Z", "2262-04-11T23:47:16-00:01", "9999-12-31T23:59:59Z", "1677-09-21T00:12:43Z",
          "1012-03-07T14:03:09Z", "0000-01-01T00:00:00Z"}) {
        EXPECT_FALSE(ISO8601::date(text)) << text;
    }
    try {
        (void)ISO8601::decode(nlohmann::json("2025-12-25T18:52:07.5Z"));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "Data inválida: 2025-12-25T18:52:07.5Z");
    }
    EXPECT_THROW((void)ISO8601::decode(nlohmann::json(1766688727)), DecodingError);
}

}  // namespace
}  // namespace kestrava
