#include "LanCore/Address/OUIDatabase.hpp"
#include "Support/TempFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

std::filesystem::path writeList(const testing::TempFolder& folder, const std::string& text) {
    const auto path = folder / "oui.tsv";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

MACAddress mac(const char* text) { return *MACAddress::parse(text); }

TEST(OUIDatabaseTest, ParsesTheListFormat) {
    const auto table = OUIDatabase::parse(
        "AABBCC\tMaker Six\n"
        "AABBCCD\tMaker Seven\n"
        "\n"
        "no tab on this line\n"
        "AABBCCDDE\tMaker\tWith Tabs\n"
        "112233\tFirst\n"
        "112233\tSecond\n"
        "aabbcc \tkept as written\n"
        "445566\tÉmile & Cia ✓");
    EXPECT_EQ(table.size(), 6u);
    EXPECT_EQ(table.at("AABBCC"), "Maker Six");
    EXPECT_EQ(table.at("AABBCCDDE"), "Maker\tWith Tabs");
    EXPECT_EQ(table.at("112233"), "Second");
    EXPECT_EQ(table.at("aabbcc "), "kept as written");
    EXPECT_EQ(table.at("445566"), "Émile & Cia ✓");
}

TEST(OUIDatabaseTest, CarriageReturnLineEndsJoinTheWholeFile) {
    const auto table = OUIDatabase::parse("AABBCC\tOne\r\n112233\tTwo\r\n");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table.at("AABBCC"), "One\r\n112233\tTwo\r\n");
}

TEST(OUIDatabaseTest, TextThatIsNotUTF8GivesAnEmptyTable) {
    for (const char* text : {"AABBCC\tBad \xFF byte\n", "AABBCC\tCut \xC3", "AABBCC\tSurrogate \xED\xA0\x80\n",
                             "AABBCC\tOverlong \xC0\xAF\n"}) {
        EXPECT_TRUE(OUIDatabase::parse(text).empty()) << text;
    }
}

TEST(OUIDatabaseTest, LongestBlockWins) {
    testing::TempFolder folder;
    OUIDatabase db(writeList(folder, "AABBCC\tSix\nAABBCCD\tSeven\nAABBCCDDE\tNine\n112233\tOther\n"));
    EXPECT_EQ(db.vendor(mac("AA:BB:CC:DD:EE:FF")), "Nine");
    EXPECT_EQ(db.vendor(mac("AA:BB:CC:D0:00:00")), "Seven");
    EXPECT_EQ(db.vendor(mac("AA:BB:CC:00:00:00")), "Six");
    EXPECT_EQ(db.vendor(mac("11:22:33:44:55:66")), "Other");
    EXPECT_EQ(db.vendor(mac("00:00:00:00:00:00")), std::nullopt);

    EXPECT_EQ(db.vendorForPrefix("aa-bb-cc"), "Six");
    EXPECT_EQ(db.vendorForPrefix("aa:bb:cc:dd:e"), "Nine");
    EXPECT_EQ(db.vendorForPrefix("AABBCCD"), "Seven");
    EXPECT_EQ(db.vendorForPrefix("AA:BB"), std::nullopt);
    EXPECT_EQ(db.vendorForPrefix("zz112233"), "Other");
    EXPECT_EQ(db.entryCount(), 4u);
}

TEST(OUIDatabaseTest, ShortPrefixDoesNotLoadTheList) {
    testing::TempFolder folder;
    const auto path = writeList(folder, "AABBCC\tFirst\n");
    OUIDatabase db(path);
    EXPECT_EQ(db.vendorForPrefix("AABB"), std::nullopt);
    writeList(folder, "AABBCC\tSecond\n");  // not loaded yet, so the new text counts
    EXPECT_EQ(db.vendorForPrefix("AABBCC"), "Second");
    writeList(folder, "AABBCC\tThird\n");  // loaded once: later changes are not seen
    EXPECT_EQ(db.vendorForPrefix("AABBCC"), "Second");
}

TEST(OUIDatabaseTest, MissingListIsEmptyAndNotRetried) {
    testing::TempFolder folder;
    OUIDatabase db(folder / "oui.tsv");
    EXPECT_EQ(db.entryCount(), 0u);
    writeList(folder, "AABBCC\tLate\n");
    EXPECT_EQ(db.vendor(mac("AA:BB:CC:00:00:01")), std::nullopt);
    EXPECT_EQ(db.entryCount(), 0u);
}

TEST(OUIDatabaseTest, ConcurrentFirstCallsLoadOnce) {
    testing::TempFolder folder;
    std::ostringstream text;
    for (int i = 0; i < 5000; ++i)
        text << std::hex << std::uppercase << (0x100000 + i) << "\tVendor " << std::dec << i << "\n";
    OUIDatabase db(writeList(folder, text.str()));
    std::vector<std::jthread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            if (db.vendorForPrefix("100010") == "Vendor 16") ++found;
        });
    threads.clear();
    EXPECT_EQ(found, 8);
    EXPECT_EQ(db.entryCount(), 5000u);
}

TEST(OUIDatabaseTest, ResourceFolderFromTheEnvironmentComesFirst) {
    testing::TempFolder folder;
    const auto path = writeList(folder, "AABBCC\tX\n");
    ::setenv("KESTRAVA_RESOURCES", folder.path().c_str(), 1);
    EXPECT_EQ(OUIDatabase::resourcePath(), path);
    ::setenv("KESTRAVA_RESOURCES", (folder.path() / "nothing-here").c_str(), 1);
    EXPECT_NE(OUIDatabase::resourcePath(), path);
    ::unsetenv("KESTRAVA_RESOURCES");
}

// The list generated from the IEEE registry at build time, laid out in the
// build folder as it is installed.
TEST(OUIDatabaseTest, SharedInstanceReadsTheGeneratedList) {
    if (!std::filesystem::exists("/usr/share/ieee-data/oui.txt")) GTEST_SKIP() << "ieee-data is not installed";
    ::setenv("KESTRAVA_RESOURCES", KESTRAVA_BINARY_DIR "/share/kestrava", 1);
    const auto path = OUIDatabase::resourcePath();
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;

    auto& db = OUIDatabase::shared();
    db.preload();
    EXPECT_GT(db.entryCount(), 30'000u);
    EXPECT_EQ(db.vendor(mac("00:00:0C:12:34:56")), "Cisco Systems, Inc");
    EXPECT_EQ(db.vendorForPrefix("70:B3:D5:71:9"), "2M Technology");  // a 36-bit block
    EXPECT_EQ(db.vendor(mac("02:00:00:00:00:00")), std::nullopt);

    // Every line is PREFIX<TAB>Name with a 6, 7 or 9 digit upper-case prefix, in order.
    std::ifstream in(path, std::ios::binary);
    std::string line, previous;
    std::size_t lines = 0, lengths[10] = {};
    while (std::getline(in, line)) {
        ++lines;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string prefix = line.substr(0, tab);
        ASSERT_TRUE(prefix.size() == 6 || prefix.size() == 7 || prefix.size() == 9) << line;
        ASSERT_EQ(prefix.find_first_not_of("0123456789ABCDEF"), std::string::npos) << line;
        ASSERT_GT(line.size(), tab + 1) << line;
        ASSERT_EQ(line.find('\r'), std::string::npos) << line;
        ASSERT_LT(previous, prefix);
        previous = prefix;
        ++lengths[prefix.size()];
    }
    EXPECT_EQ(lines, db.entryCount());
    EXPECT_GT(lengths[7], 1000u);
    EXPECT_GT(lengths[9], 1000u);
}

}  // namespace
}  // namespace kestrava
