#include "Base/LocalizedCompare.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrava {
namespace {

TEST(LocalizedCompare, AccentsAndCaseFoldNumbersCompareAsNumbers) {
    std::vector<std::string> names{"beta",    "Sala 10", "Área",   "alpha", "sala 2", "Écran", "ecran",
                                   "Sala 02", "Łódź",    "lodz 9", "Zé",    "ze",     "Ömer",  "x"};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return localizedCompare(a, b) < 0; });
    // Names that fold alike keep an order of their own, by their bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Área", "beta", "ecran", "Écran", "Łódź", "lodz 9", "Ömer",
                                               "Sala 02", "sala 2", "Sala 10", "x", "Zé", "ze"}));
}

TEST(LocalizedCompare, IsATotalOrderThatOnlyCallsByteEqualNamesEqual) {
    const struct {
        std::string a, b;
        int sign;
    } cases[] = {
        {"", "", 0},          {"", "a", -1},       {"a", "", 1},     {"Área", "Área", 0},
        {"area", "Área", -1}, {"Área", "area", 1}, {"a1", "a01", 1}, {"a9", "a10", -1},
        {"a", "a0", -1},      {"99", "100", -1},   {"\xC3", "a", 1}, {"日本", "alpha", 1},
        {"ß", "sa", -1},      {"Ç", "cz", -1},     {"×", "x", 1},    {"naïve", "naive", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localizedCompare(c.a, c.b), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(localizedCompare(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(foldedForComparison("Ação Úmida ÇÃO ĞŞ"), "acao umida cao gs");
    EXPECT_EQ(foldedForComparison("日本 × ÷"), "日本 × ÷");
}

}  // namespace
}  // namespace kestrava
