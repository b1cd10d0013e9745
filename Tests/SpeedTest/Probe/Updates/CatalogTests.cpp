#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Base/SHA256.hpp"
#include "SpeedTest/Probe/Updates/ProbeUpdateCatalog.hpp"
#include "SpeedTest/Probe/Updates/ProbeVersion.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using json = nlohmann::json;
using Parsed = ProbeVersion::Parsed;
using kestrava::testing::TempFolder;

namespace {

void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string digestOf(const std::string& bytes) { return SHA256::hex(SHA256::of(bytes)); }

}  // namespace

TEST(ProbeVersion, ParsesTheLeadingTripleOnly) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<Parsed>>> cases{
        {"1.2.3", Parsed{1, 2, 3}},
        {"1.2", Parsed{1, 2, 0}},
        {"7", Parsed{7, 0, 0}},
        {"1.2.3-beta.4", Parsed{1, 2, 3}},
        {"1.2.3+build7", Parsed{1, 2, 3}},
        {"1.2.3.9", Parsed{1, 2, 3}},
        {"1.2.3.x", Parsed{1, 2, 3}},
        {"1..2", Parsed{1, 2, 0}},
        {"-1.2.3", Parsed{1, 2, 3}},
        {"+-2.0", Parsed{2, 0, 0}},
        {"1.2.x", std::nullopt},
        {"1.x", std::nullopt},
        {"x.1", std::nullopt},
        {"v1.2", std::nullopt},
        {" 1.2", std::nullopt},
        {"1.2 ", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"...", std::nullopt},
        {std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807.0.1", Parsed{9223372036854775807, 0, 1}},
    };
    for (const auto& [text, parsed] : cases) EXPECT_EQ(ProbeVersion::parse(text), parsed) << text.value_or("(absent)");
}

TEST(ProbeVersion, NewerComparesNumbersAndNeverGuesses) {
    struct Case {
        std::optional<std::string> a, b;
        bool newer;
    };
    const std::vector<Case> cases{
        {"1.10.0", "1.9.9", true},     {"1.9.9", "1.10.0", false},
        {"1.2.0", "1.2", false},       {"2", "1.99.99", true},
        {"1.2.4", "1.2.3-beta", true}, {"1.0", std::nullopt, false},
        {std::nullopt, "1.0", false},  {"1.0", "x", false},
        {"x", "1.0", false},           {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProbeVersion::isNewer(c.a, c.b), c.newer) << c.a.value_or("-") << " vs " << c.b.value_or("-");
}

TEST(ProbeUpdateCatalog, ShippedCatalogueHasNoEditions) {
    ::setenv("KESTRAVA_RESOURCES", KESTRAVA_SHIPPED_RESOURCES, 1);
    const auto resources = ProbeUpdateCatalog::applicationResources();
    ::unsetenv("KESTRAVA_RESOURCES");
    EXPECT_EQ(resources, std::filesystem::path(KESTRAVA_SHIPPED_RESOURCES));
    const auto catalog = ProbeUpdateCatalog::bundled(resources);
    ASSERT_TRUE(catalog);
    EXPECT_TRUE(catalog->packages.empty());
    EXPECT_TRUE(ProbeVersion::parse(catalog->version));
}

TEST(ProbeUpdateCatalog, ResourcesLieBesideTheExecutableUnlessTheVariableHoldsACatalogue) {
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    const auto installed = executable.parent_path().parent_path() / "share" / "kestrava";
    TempFolder empty;
    for (const char* variable : {static_cast<const char*>(nullptr), "", empty.path().c_str()}) {
        if (variable)
            ::setenv("KESTRAVA_RESOURCES", variable, 1);
        else
            ::unsetenv("KESTRAVA_RESOURCES");
        EXPECT_EQ(ProbeUpdateCatalog::applicationResources(), installed) << (variable ? variable : "unset");
    }
    ::unsetenv("KESTRAVA_RESOURCES");
    // The source tree is no fallback: beside this test binary there is no catalogue.
    EXPECT_FALSE(ProbeUpdateCatalog::bundled(installed));
}

TEST(ProbeUpdateCatalog, ReadsStrictlyAndRoundTrips) {
    TempFolder folder;
    const std::string good =
        R"({"version":"1.4.0","extra":1,"packages":[)"
        R"({"platform":"linux-x64","resource":"a.bin","size":3,"sha256":"ab","signature":"s1","more":true},)"
        R"({"platform":"linux-x64","resource":"b.bin","size":4,"sha256":"cd","signature":"s2"},)"
        R"({"platform":"Windows","resource":"w.bin","size":0,"sha256":"ef","signature":"s3"}]})";
    write(folder / "ProbeUpdates.json", good);
    const auto catalog = ProbeUpdateCatalog::bundled(folder.path());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->version, "1.4.0");
    ASSERT_EQ(catalog->packages.size(), 3u);
    EXPECT_EQ(catalog->package("linux-x64")->resource, "a.bin");  // the first one wins
    EXPECT_FALSE(catalog->package("Linux-x64"));
    EXPECT_FALSE(catalog->package(" linux-x64"));
    EXPECT_FALSE(catalog->package(std::nullopt));
    EXPECT_EQ(json(*catalog).get<ProbeUpdateCatalog>(), *catalog);
    EXPECT_EQ(json(catalog->packages[0]).size(), 5u);

    for (
        const std::string& bad :
        {std::string(
             R"({"version":"1","packages":[{"platform":"p","resource":"r","size":"3","sha256":"a","signature":"s"}]})"),
         std::string(R"({"version":"1","packages":[{"platform":"p","resource":"r","size":3,"sha256":"a"}]})"),
         std::string(
             R"({"version":"1","packages":[{"platform":"p","resource":"r","size":3.5,"sha256":"a","signature":"s"}]})"),
         std::string(R"({"version":1,"packages":[]})"), std::string(R"({"packages":[]})"),
         std::string(R"({"version":"1"})"), std::string(R"({"version":"1","packages":{}})"),
         std::string(R"({"version":"1","packages":[null]})"), std::string("[]"), std::string("{"), std::string("")}) {
        write(folder / "ProbeUpdates.json", bad);
        EXPECT_FALSE(ProbeUpdateCatalog::bundled(folder.path())) << bad;
    }
    std::filesystem::remove(folder / "ProbeUpdates.json");
    EXPECT_FALSE(ProbeUpdateCatalog::bundled(folder.path()));
}

TEST(ProbeUpdateCatalog, PayloadOnlyWhenLengthAndDigestMatch) {
    TempFolder folder;
    const std::string build = "compilação de teste";
    write(folder / "build.bin", build);
    write(folder / "short.bin", build.substr(1));
    write(folder / "long.bin", build + "x");
    write(folder / "empty.bin", "");
    const auto size = static_cast<std::int64_t>(build.size());
    const ProbeUpdateCatalog catalog{"2.0.0", {}};
    const auto entry = [&](std::string resource, std::int64_t n, std::string sha) {
        return ProbeUpdateCatalog::Package{"linux-x64", std::move(resource), n, std::move(sha), "assinatura"};
    };
    std::string upper = digestOf(build);
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const auto payload = catalog.payload(entry("build.bin", size, digestOf(build)), folder.path());
    ASSERT_TRUE(payload);
    EXPECT_EQ(std::string(payload->begin(), payload->end()), build);
    EXPECT_TRUE(catalog.payload(entry("build.bin", size, upper), folder.path()));
    const auto empty = catalog.payload(entry("empty.bin", 0, digestOf("")), folder.path());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    struct Bad {
        const char* why;
        ProbeUpdateCatalog::Package package;
    };
    const std::vector<Bad> bad{
        {"one byte short", entry("short.bin", size, digestOf(build))},
        {"one byte long", entry("long.bin", size, digestOf(build))},
        {"size off by one", entry("build.bin", size + 1, digestOf(build))},
        {"another digest", entry("build.bin", size, digestOf(build + "x"))},
        {"no digest", entry("build.bin", size, "")},
        {"missing file", entry("none.bin", size, digestOf(build))},
        {"a folder", entry(".", 0, digestOf(""))},
        {"outside the folder", entry("../build.bin", size, digestOf(build))},
        {"a path", entry((folder / "build.bin").string(), size, digestOf(build))},
        {"empty name", entry("", 0, digestOf(""))},
    };
    for (const auto& b : bad) EXPECT_FALSE(catalog.payload(b.package, folder.path())) << b.why;
}
