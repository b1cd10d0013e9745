#include <gtest/gtest.h>

#include <string_view>

#include "Base/TextTrim.hpp"

namespace kestrava {
namespace {

struct TrimCase {
    std::string_view text;
    std::string_view spacesAndTabs;
    std::string_view asciiSpace;
};

TEST(TextTrim, EachTrimDropsItsOwnBlanksAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"", "", ""},
        {" \t ", "", ""},
        {" 10.0.0.2 ", "10.0.0.2", "10.0.0.2"},
        {"\t10.0.0.2\n", "10.0.0.2\n", "10.0.0.2"},
        {"\r\n\v\fBancada  Sul\f", "\r\n\v\fBancada  Sul\f", "Bancada  Sul"},
        {"\xC2\xA0sala\xE2\x80\xAF", "sala", "\xC2\xA0sala\xE2\x80\xAF"},
        {"a b", "a b", "a b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimSpacesAndTabs(c.text), c.spacesAndTabs) << '"' << c.text << '"';
        EXPECT_EQ(trimAsciiSpace(c.text), c.asciiSpace) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace kestrava
