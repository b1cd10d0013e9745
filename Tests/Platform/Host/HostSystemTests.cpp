#include "Platform/Host/HostSystem.hpp"
#include "Platform/Host/TextFile.hpp"
#include "Support/TempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace kestrava {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(HostSystem, ProductNameFromDmiElseTheDeviceTreeModel) {
    testing::TempFolder root;
    const auto dmi = root / "dmi", tree = root / "tree";
    EXPECT_FALSE(HostSystem::productName(dmi, tree));
    write(tree / "model", std::string("Raspberry Pi 4 Model B Rev 1.4\0garbage", 38));
    EXPECT_EQ(HostSystem::productName(dmi, tree), "Raspberry Pi 4 Model B Rev 1.4");
    write(dmi / "product_name", "   \n");  // blank: falls through
    EXPECT_EQ(HostSystem::productName(dmi, tree), "Raspberry Pi 4 Model B Rev 1.4");
    write(dmi / "product_name", "ThinkPad X1 Carbon Gen 9\n");
    EXPECT_EQ(HostSystem::productName(dmi, tree), "ThinkPad X1 Carbon Gen 9");
}

TEST(HostSystem, InvalidUtf8IsRepaired) {
    EXPECT_EQ(TextFile::utf8BeforeZero(std::string("ab\xFF"
                                                   "c\0d",
                                                   6)),
              "ab\xEF\xBF\xBD"
              "c");
    EXPECT_EQ(TextFile::utf8BeforeZero("Informática"), "Informática");
    EXPECT_EQ(TextFile::utf8BeforeZero("\xC3"), "\xEF\xBF\xBD");  // cut sequence
    // Each byte of an ill-formed sequence becomes one U+FFFD; the edges of the
    // well-formed range stay as they are.
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        const char* in;
        std::string out;
    };
    const Case cases[] = {
        {"\xC0\xAF", bad + bad},                      // overlong slash
        {"\xE0\x80\xAF", bad + bad + bad},            // overlong, three bytes
        {"\xED\xA0\x80", bad + bad + bad},            // lone surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // above U+10FFFF
        {"\xF5\x80", bad + bad},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
        {"\xEE\x80\x80", "\xEE\x80\x80"},          // U+E000, just past the surrogates
        {"a\x80"
         "b",
         "a" + bad + "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextFile::utf8BeforeZero(c.in), c.out) << c.in;
}

TEST(HostSystem, OsReleaseQuotesAndComments) {
    auto values = HostSystem::parseOsRelease(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian GNU/Linux'\nVERSION_ID=\"12\"\n"
        "ID=debian\nQUOTED=\"a \\\"b\\\"\"\nbroken line\n");
    EXPECT_EQ(values["PRETTY_NAME"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(values["NAME"], "Debian GNU/Linux");
    EXPECT_EQ(values["VERSION_ID"], "12");
    EXPECT_EQ(values["ID"], "debian");
    EXPECT_EQ(values["QUOTED"], "a \"b\"");
    EXPECT_EQ(values.count("broken line"), 0u);

    testing::TempFolder root;
    EXPECT_TRUE(HostSystem::osRelease(root.path()).empty());
    write(root / "usr/lib/os-release", "NAME=Fedora\n");
    EXPECT_EQ(HostSystem::osRelease(root.path())["NAME"], "Fedora");
}

TEST(HostSystem, CpuModelFromCpuinfo) {
    EXPECT_EQ(HostSystem::parseCpuModel(
                  "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1185G7 @ 3.00GHz\n"),
              "Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");
    EXPECT_EQ(HostSystem::parseCpuModel(
                  "processor : 0\nBogoMIPS : 108.00\nHardware : BCM2835\nModel : Raspberry Pi 4 Model B\n"),
              "Raspberry Pi 4 Model B");
    EXPECT_FALSE(HostSystem::parseCpuModel("processor : 0\nmodel name :   \n"));
}

TEST(HostSystem, CpuLevelsOfHybridAndBigLittleParts) {
    EXPECT_EQ(HostSystem::parseCpuListCount("0-3,8,10-11\n"), 7);
    EXPECT_FALSE(HostSystem::parseCpuListCount("3-1"));
    EXPECT_FALSE(HostSystem::parseCpuListCount(""));

    testing::TempFolder hybrid;
    write(hybrid / "cpu_core/cpus", "0-7\n");
    write(hybrid / "cpu_atom/cpus", "8-15\n");
    EXPECT_EQ(HostSystem::cpuLevels(hybrid.path()),
              (std::vector<HostSystem::CpuLevel>{{8, "Performance"}, {8, "Efficiency"}}));

    testing::TempFolder board;
    for (int i = 0; i < 6; ++i)
        write(board / ("system/cpu/cpu" + std::to_string(i)) / "cpu_capacity", i < 2 ? "1024\n" : "446\n");
    write(board / "system/cpu/cpufreq/policy0", "x");  // not a processor folder
    EXPECT_EQ(HostSystem::cpuLevels(board.path()),
              (std::vector<HostSystem::CpuLevel>{{2, std::nullopt}, {4, std::nullopt}}));

    testing::TempFolder alike;
    for (int i = 0; i < 4; ++i) write(alike / ("system/cpu/cpu" + std::to_string(i)) / "cpu_capacity", "1024\n");
    EXPECT_TRUE(HostSystem::cpuLevels(alike.path()).empty());
    EXPECT_TRUE(HostSystem::cpuLevels(alike / "nothing").empty());
}

TEST(HostSystem, ProcStatAndMeminfo) {
    auto t = HostSystem::parseProcStat("cpu  100 5 50 1000 20 3 2 7 0 0\ncpu0 50 2 25 500 10 1 1 3 0 0\nintr 1\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->user, 100u);
    EXPECT_EQ(t->nice, 5u);
    EXPECT_EQ(t->system, 50u);
    EXPECT_EQ(t->idle, 1000u);
    EXPECT_EQ(t->iowait, 20u);
    EXPECT_EQ(t->irq, 3u);
    EXPECT_EQ(t->softirq, 2u);
    EXPECT_EQ(t->steal, 7u);
    EXPECT_FALSE(HostSystem::parseProcStat("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(HostSystem::parseProcStat("cpu  1 2\n"));

    auto m = HostSystem::parseMeminfo(
        "MemTotal:       16314328 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->totalBytes, 16314328ull * 1024);
    EXPECT_EQ(m->availableBytes, 8000000ull * 1024);
    auto old = HostSystem::parseMeminfo("MemTotal: 2048 kB\nMemFree: 1024 kB\n");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->availableBytes, 1024ull * 1024);
    EXPECT_FALSE(HostSystem::parseMeminfo("MemFree: 1 kB\n"));
}

TEST(HostSystem, ThisMachine) {
    EXPECT_TRUE(HostSystem::cpuTimes());
    auto m = HostSystem::memory();
    ASSERT_TRUE(m);
    EXPECT_GT(m->totalBytes, 0u);
    EXPECT_GE(HostSystem::onlineProcessors(), 1);
    EXPECT_FALSE(HostSystem::hostName().empty());
    EXPECT_TRUE(HostSystem::kernelRelease());
}

TEST(HostSystem, ComputerNamePrefersThePrettyHostName) {
    testing::TempFolder root;
    EXPECT_EQ(HostSystem::computerName(root / "machine-info"), HostSystem::hostName());
    write(root / "machine-info", "PRETTY_HOSTNAME=\"Bancada da Ana\"\nCHASSIS=laptop\n");
    EXPECT_EQ(HostSystem::computerName(root / "machine-info"), "Bancada da Ana");
    write(root / "machine-info", "PRETTY_HOSTNAME=\n");
    EXPECT_EQ(HostSystem::computerName(root / "machine-info"), HostSystem::hostName());
}

}  // namespace
}  // namespace kestrava
