#include "Platform/AtomicFile.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace kestrava {
namespace {

LoadRunSummary sampleRun() {
    LoadRunSummary run;
    run.date = std::chrono::system_clock::from_time_t(1773190327);  // 2026-03-11 00:52:07 UTC
    run.probe.name = "Sala 3/rack";
    run.duration = 3;
    LoadSample full;
    full.t = 1.5;
    full.level = 100;
    full.active = 98;
    full.opening = 2;
    full.attempts = 123.4567;
    full.accepted = 120;
    full.closedByApp = -0.25;
    full.responses = 1000.0005;
    full.failures.refused = 1;
    full.failures.reset = 2;
    full.failures.other = 4;
    full.rxMbps = 251.45;
    full.txMbps = 0.0004;
    full.echoMs = 20;
    full.echoP95Ms = 31.25;
    full.echoLost = 3;
    full.responseMs = load::LatencySummary{};
    full.responseMs->p50Ms = 5;
    full.responseMs->p95Ms = std::numeric_limits<double>::quiet_NaN();
    full.responseMs->p99Ms = 12.3456;
    full.connectMs = load::LatencySummary{};
    full.connectMs->p95Ms = std::numeric_limits<double>::infinity();
    full.acceptMs = load::LatencySummary{};
    full.acceptMs->p95Ms = 0.5;
    full.probeActive = 97;
    full.probeCPU = 12.5;
    full.probeMemoryMB = 48.1234;
    full.macCPU = 33;
    LoadSample bare;
    bare.t = 2;
    bare.level = 100;
    bare.rxMbps = 1e9;
    run.samples = {full, bare};
    return run;
}

TEST(LoadExport, CsvMatchesTheCheckedInTimelineUnderACommaLocale) {
    // The decimal comma must come from the export, not from the locale.
    std::setlocale(LC_ALL, "pt_BR.UTF-8");
    const std::string csv = LoadExport::csv(sampleRun());
    std::setlocale(LC_ALL, "C");
    const auto expected =
        AtomicFile::read(std::filesystem::path(KESTRAVA_SOURCE_DIR) / "Tests/SpeedTest/Load/Export/timeline.csv");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(csv, *expected);
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), LoadExport::csvColumns - 1);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), ';'), 3 * (LoadExport::csvColumns - 1));
}

TEST(LoadExport, JsonDecodesToTheSameRecord) {
    const LoadRunSummary run = [] {
        LoadRunSummary r = sampleRun();
        r.samples[0].responseMs->p95Ms = 7;  // NaN never equals itself
        r.samples[0].connectMs->p95Ms = 9;
        r.samples[1].rxMbps = 10;
        return r;
    }();
    const std::string text = LoadExport::json(run);
    EXPECT_NE(text.find("\n  \""), std::string::npos);  // pretty-printed
    EXPECT_NE(text.find("\"2026-03-11T00:52:07Z\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(text).get<LoadRunSummary>(), run);
}

TEST(LoadExport, BaseNameStampsUtcAndKeepsTheNameSafe) {
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TZ", "America/Sao_Paulo", 1);
    ::tzset();
    LoadRunSummary run = sampleRun();  // 21:52:07 in São Paulo
    EXPECT_EQ(LoadExport::baseName(run), "Bombardeio Sala 3-rack 2026-03-11T005207");
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();

    run.probe.name =
        "a\nb\tc\x7F"
        "d/e";
    EXPECT_EQ(LoadExport::baseName(run), "Bombardeio abcd-e 2026-03-11T005207");

    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "ç";  // two bytes each
    run.probe.name = longName;
    const std::string name = LoadExport::baseName(run, ".json");
    EXPECT_LE(name.size() + 5, 255u);
    EXPECT_GT(name.size() + 5, 252u);
    EXPECT_EQ(name.substr(name.size() - 18), " 2026-03-11T005207");
    const std::string probe = name.substr(11, name.size() - 11 - 18);
    EXPECT_EQ(probe.size() % 2, 0u);  // no half character
}

TEST(LoadExport, FailedWriteReportsAndLeavesTheOldFileWhole) {
    testing::TempFolder folder;
    const auto file = folder / "Bombardeio.csv";
    ASSERT_EQ(LoadExport::write(file, "old"), std::nullopt);
    ASSERT_EQ(LoadExport::write(file, "new"), std::nullopt);
    EXPECT_EQ(AtomicFile::read(file), "new");

    if (::geteuid() == 0) {
        // Root writes into read-only folders; a folder in the file's place fails the same way.
        const auto blocked = folder / "pasta";
        std::filesystem::create_directories(blocked / "dentro");
        const auto error = LoadExport::write(blocked, "x");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->rfind("Não foi possível salvar “pasta”: ", 0), 0u) << *error;
        EXPECT_TRUE(std::filesystem::is_directory(blocked / "dentro"));
        GTEST_SKIP() << "root ignores a read-only folder";
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    const auto error = LoadExport::write(file, "newer");
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->rfind("Não foi possível salvar “Bombardeio.csv”: ", 0), 0u) << *error;
    EXPECT_EQ(AtomicFile::read(file), "new");
}

}  // namespace
}  // namespace kestrava
