#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/NoticeKind.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Logic/SymbolCatalog.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace kestrava;
namespace fs = std::filesystem;

namespace {

const char* const codepointsFile = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

std::map<std::string, char32_t> packagedCodepoints() {
    std::map<std::string, char32_t> out;
    std::ifstream in(codepointsFile);
    std::regex entry(R"re(^\s*"([a-z0-9_]+)":\s*([0-9a-f]+),?\s*$)re");
    std::string line;
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_match(line, m, entry)) out[m[1]] = static_cast<char32_t>(std::stoul(m[2], nullptr, 16));
    return out;
}

// Symbol names in the source tree: string literals on lines that speak of a
// symbol, and every literal returned by a function named systemImage or symbol.
std::map<std::string, std::string> symbolNamesInTree() {
    std::map<std::string, std::string> found;  // name -> first place
    std::regex literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
    std::regex mentions(R"re(systemImage|[Ss]ymbol|SymbolView|SymbolIcon)re");
    std::regex function(R"re((systemImage|symbol)\s*\([^;]*\)\s*(const\s*)?(noexcept\s*)?\{)re");
    const fs::path root = KESTRAVA_SOURCE_DIR;
    for (const char* top : {"Sources", "ProbeApp"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            // The catalogue itself and the Material glyph names are not uses.
            if (e.path().filename() == "SymbolCatalog.cpp" || e.path().filename() == "SymbolCatalog.hpp") continue;
            std::ifstream in(e.path());
            std::string line;
            int number = 0, depth = 0;
            bool inFunction = false;
            while (std::getline(in, line)) {
                ++number;
                auto trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
                if (trimmed.rfind("//", 0) == 0) continue;
                if (!inFunction && std::regex_search(line, function)) {
                    inFunction = true;
                    depth = 0;
                }
                bool take = inFunction || std::regex_search(line, mentions);
                if (take)
                    for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it)
                        found.emplace((*it)[1], fs::relative(e.path(), root).string() + ":" + std::to_string(number));
                if (inFunction) {
                    for (char c : line) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                    if (depth <= 0) inFunction = false;
                }
            }
        }
    }
    return found;
}

}  // namespace

TEST(SymbolCatalog, SortedUniqueAndFound) {
    auto all = SymbolCatalog::all();
    ASSERT_FALSE(all.empty());
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].name, all[i].name) << all[i].name;
    for (const auto& e : all) {
        auto found = SymbolCatalog::lookup(e.name);
        ASSERT_TRUE(found) << e.name;
        EXPECT_EQ(found->codepoint, e.codepoint);
    }
    EXPECT_FALSE(SymbolCatalog::lookup("no.such.symbol"));
    EXPECT_FALSE(SymbolCatalog::lookup(""));
}

TEST(SymbolCatalog, GlyphsAreThoseOfThePackagedFont) {
    auto packaged = packagedCodepoints();
    if (packaged.empty()) GTEST_SKIP() << "no codepoint list at " << codepointsFile;
    for (const auto& e : SymbolCatalog::all()) {
        auto it = packaged.find(std::string(e.materialName));
        ASSERT_NE(it, packaged.end()) << e.name << " -> " << e.materialName;
        EXPECT_EQ(it->second, e.codepoint) << e.materialName;
    }
    auto placeholder = packaged.find(std::string(SymbolCatalog::placeholderMaterialName));
    ASSERT_NE(placeholder, packaged.end());
    EXPECT_EQ(placeholder->second, SymbolCatalog::placeholderCodepoint);
}

TEST(SymbolCatalog, CoversTheDesignsOwnSymbols) {
    std::vector<std::string> names;
    for (auto f : FeatureCatalog::allCases) names.emplace_back(FeatureCatalog::systemImage(f));
    for (auto q : Quality::allCases()) names.emplace_back(QualityStyle::systemImage(q));
    for (auto k : {NoticeKind::info, NoticeKind::warning, NoticeKind::error, NoticeKind::success})
        names.emplace_back(NoticeStyle::systemImage(k));
    for (auto k : InterfaceKinds::allCases) names.emplace_back(InterfaceKinds::systemImage(k));
    for (const auto& n : names) EXPECT_TRUE(SymbolCatalog::lookup(n)) << "symbol without an icon: " << n;
}

TEST(SymbolCatalog, CoversEveryNameUsedInTheTree) {
    std::ostringstream missing;
    int count = 0;
    for (const auto& [name, place] : symbolNamesInTree())
        if (!SymbolCatalog::lookup(name)) {
            missing << "  " << name << "  (" << place << ")\n";
            ++count;
        }
    EXPECT_EQ(count, 0) << "symbol names without an icon in DesignSystem/Logic/SymbolCatalog.cpp:\n" << missing.str();
}
