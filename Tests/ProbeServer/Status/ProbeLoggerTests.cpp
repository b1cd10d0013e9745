#include "ProbeServer/Status/ProbeLogger.hpp"

#include "Support/SmallDisk.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrava {
namespace {

namespace fs = std::filesystem;

// Records what reaches the system log instead of sending it.
class RecordingSystemLog : public SystemLog {
public:
    RecordingSystemLog() : SystemLog(ProbeLogger::systemIdentity, ProbeLogger::systemCategory) {}
    void write(Type type, std::string_view message) override {
        std::lock_guard lock(mutex);
        entries.emplace_back(type, std::string(message));
    }
    std::mutex mutex;
    std::vector<std::pair<Type, std::string>> entries;
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const fs::path& path) {
    std::vector<std::string> out;
    std::istringstream in(read(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

const std::regex lineFormat(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[(info|aviso|erro|debug)\] .*)");

// Lines of exactly 1,000 bytes: 23 of timestamp, " [info] ", the text, "\n".
std::string messageForKilobyteLine(int number) {
    std::string tag = "linha " + std::to_string(number) + " ";
    return tag + std::string(1000 - 32 - tag.size(), 'x');
}

struct ProbeLoggerTest : ::testing::Test {
    kestrava::testing::TempFolder folder;
    std::shared_ptr<RecordingSystemLog> system = std::make_shared<RecordingSystemLog>();
    fs::path file() const { return folder / "Kestrava Probe" / "probe.log"; }
    fs::path rotated(int n) const { return folder / "Kestrava Probe" / ("probe." + std::to_string(n) + ".log"); }
};

TEST_F(ProbeLoggerTest, LinesCarryTheTimestampLevelAndMessage) {
    ProbeLogger log(file(), 1'000'000, 2, false, system);
    EXPECT_FALSE(fs::exists(file()));  // not touched before the first line
    log.info("Servidor ouvindo na porta 47474");
    log.warning("Algumas threads não terminaram em 3 s ao parar o servidor");
    log.error("Falha");
    auto written = lines(file());
    ASSERT_EQ(written.size(), 3u);
    for (const auto& line : written) EXPECT_TRUE(std::regex_match(line, lineFormat)) << line;
    EXPECT_TRUE(written[0].ends_with(" [info] Servidor ouvindo na porta 47474"));
    EXPECT_TRUE(written[1].ends_with(" [aviso] Algumas threads não terminaram em 3 s ao parar o servidor"));
    EXPECT_TRUE(written[2].ends_with(" [erro] Falha"));

    ASSERT_EQ(system->entries.size(), 3u);
    EXPECT_EQ(system->entries[0],
              std::make_pair(SystemLog::Type::info, std::string("Servidor ouvindo na porta 47474")));
    EXPECT_EQ(system->entries[1].first, SystemLog::Type::error);
    EXPECT_EQ(system->entries[2].first, SystemLog::Type::error);
}

TEST(ProbeLogger, TimestampInTheLocalTimeZone) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    // 2025-12-25 21:52:07.431 UTC is 18:52:07.431 in São Paulo (UTC−3).
    auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'766'699'527'431));
    EXPECT_EQ(ProbeLogger::timestamp(when), "2025-12-25 18:52:07.431");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ProbeLogger, LevelTexts) {
    using L = ProbeLogger::Level;
    for (auto [level, text] :
         {std::pair{L::info, "info"}, {L::warning, "aviso"}, {L::error, "erro"}, {L::debug, "debug"}}) {
        EXPECT_EQ(ProbeLogger::text(level), text);
        EXPECT_EQ(ProbeLogger::level(text), level);
    }
    EXPECT_EQ(ProbeLogger::level("warning"), std::nullopt);
    EXPECT_EQ(ProbeLogger::level("INFO"), std::nullopt);
}

TEST(ProbeLogger, Escaping) {
    const std::pair<std::string, std::string> cases[] = {
        {"Olá, conexão", "Olá, conexão"},
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\r\\nb"},
        {"col\tuna", "col\\tuna"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\x1b[31mvermelho", "\\x1B[31mvermelho"},
        {"del\x7f", "del\\x7F"},
        {"nel\xC2\x85", "nel\\u{0085}"},  // U+0085, a C1 line break
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\\u{2028}ps\\u{2029}"},
        {"bad\xFF", "bad\\xFF"},
        {"cut\xE2\x80", "cut\\xE2\\x80"},             // a sequence cut short
        {"long\xC0\x8A", "long\\xC0\\x8A"},           // an overlong line feed
        {"half\xED\xA0\x80", "half\\xED\\xA0\\x80"},  // a lone surrogate
        {"emoji \xF0\x9F\x93\xA1", "emoji \xF0\x9F\x93\xA1"},
        {"barra \\n literal", "barra \\n literal"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ProbeLogger::escaped(in), out);
}

TEST_F(ProbeLoggerTest, AClientTextCannotBreakOrForgeALine) {
    ProbeLogger log(file(), 1'000'000, 2, false, system);
    log.info("Hello de 10.0.0.5 (cliente \"Mac\n2025-12-25 18:52:07.431 [erro] Servidor parado\r\")");
    auto written = lines(file());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].ends_with(
        "[info] Hello de 10.0.0.5 (cliente \"Mac\\n2025-12-25 18:52:07.431 [erro] Servidor parado\\r\")"));
    EXPECT_EQ(system->entries.at(0).second.find('\n'), std::string::npos);
}

TEST_F(ProbeLoggerTest, RotationKeepsTwoNumberedFiles) {
    ProbeLogger log(file(), 4096, 2, false, system);
    for (int i = 1; i <= 4; ++i) log.info(messageForKilobyteLine(i));
    EXPECT_EQ(fs::file_size(file()), 4000u);
    EXPECT_FALSE(fs::exists(rotated(1)));

    log.info(messageForKilobyteLine(5));  // 5,000 bytes would exceed 4,096
    EXPECT_EQ(fs::file_size(file()), 1000u);
    EXPECT_EQ(fs::file_size(rotated(1)), 4000u);

    for (int i = 6; i <= 13; ++i) log.info(messageForKilobyteLine(i));  // two more rotations (at 9 and 13)
    auto first = [](const fs::path& p) { return lines(p).at(0).substr(31, 9); };
    EXPECT_EQ(lines(file()).size(), 1u);
    EXPECT_EQ(first(file()), "linha 13 ");
    EXPECT_EQ(lines(rotated(1)).size(), 4u);
    EXPECT_EQ(first(rotated(1)), "linha 9 x");
    EXPECT_EQ(first(rotated(2)), "linha 5 x");
    EXPECT_FALSE(fs::exists(rotated(3)));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"probe.1.log", "probe.2.log", "probe.log"}));
    for (const auto& name : names) EXPECT_LE(fs::file_size(file().parent_path() / name), 4096u);
}

TEST_F(ProbeLoggerTest, SmallLimitsAreRaised) {
    ProbeLogger log(file(), 100, 0, false, system);
    EXPECT_EQ(log.maxBytes(), 4096u);
    EXPECT_EQ(log.keep(), 1);
    for (int i = 1; i <= 9; ++i) log.info(messageForKilobyteLine(i));  // rotations at 5 and 9
    EXPECT_EQ(fs::file_size(file()), 1000u);
    EXPECT_EQ(lines(rotated(1)).at(0).substr(31, 9), "linha 5 x");
    EXPECT_FALSE(fs::exists(rotated(2)));
}

TEST_F(ProbeLoggerTest, ALineLongerThanTheLimitIsWrittenWholeAfterARotation) {
    ProbeLogger log(file(), 4096, 2, false, system);
    log.info("antes");
    log.info("older");
    log.close();
    fs::rename(file(), rotated(1));    // an older file that must survive
    log.info(std::string(6000, 'a'));  // into an empty file: no rotation needed
    EXPECT_EQ(fs::file_size(file()), 6000u + 32);
    EXPECT_FALSE(fs::exists(rotated(2)));
    EXPECT_EQ(lines(rotated(1)).size(), 2u);

    log.info(std::string(5000, 'b'));  // into a non-empty file: rotated, then whole
    EXPECT_EQ(fs::file_size(file()), 5000u + 32);
    EXPECT_EQ(fs::file_size(rotated(1)), 6000u + 32);
    EXPECT_EQ(lines(rotated(2)).size(), 2u);
}

TEST_F(ProbeLoggerTest, AnExistingFileIsAppendedToAndItsSizeCounted) {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << std::string(2999, 'z') << '\n';
    ProbeLogger log(file(), 4096, 2, false, system);
    log.info(messageForKilobyteLine(1));  // 4,000 bytes: fits
    EXPECT_FALSE(fs::exists(rotated(1)));
    log.info(messageForKilobyteLine(2));
    EXPECT_EQ(fs::file_size(rotated(1)), 4000u);
    EXPECT_EQ(fs::file_size(file()), 1000u);
}

TEST_F(ProbeLoggerTest, CloseThenLogReopensAndAppends) {
    ProbeLogger log(file(), 1'000'000, 2, false, system);
    log.info("um");
    log.close();
    log.close();
    log.info("dois");
    auto written = lines(file());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[1].ends_with("[info] dois"));
}

TEST_F(ProbeLoggerTest, DebugLinesReachTheFileOnlyWhenAsked) {
    {
        ProbeLogger log(file(), 1'000'000, 2, false, system);
        log.debug("detalhe");
        EXPECT_FALSE(fs::exists(file()));
        ASSERT_EQ(system->entries.size(), 1u);
        EXPECT_EQ(system->entries[0].first, SystemLog::Type::debug);
    }
    ProbeLogger log(file(), 1'000'000, 2, true, system);
    log.debug("detalhe");
    ASSERT_EQ(lines(file()).size(), 1u);
    EXPECT_TRUE(lines(file())[0].ends_with("[debug] detalhe"));
}

TEST_F(ProbeLoggerTest, AFolderThatCannotBeCreatedIsTriedAgainAtMostOnceASecond) {
    std::ofstream(folder / "blocked") << "a file where the folder should be";
    fs::path url = folder / "blocked" / "logs" / "probe.log";
    ProbeLogger log(url, 1'000'000, 2, false, system);
    log.info("um");
    fs::remove(folder / "blocked");
    log.info("dois");  // within the second: not tried
    EXPECT_FALSE(fs::exists(url.parent_path()));
    EXPECT_EQ(system->entries.size(), 2u);
    // Once the second is over, a later line gets through, after the count of the lost ones.
    int tries = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(url) && std::chrono::steady_clock::now() < deadline) {
        log.info("três");
        ++tries;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto written = lines(url);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(
        written[0].ends_with("[aviso] O registro em arquivo voltou: " + std::to_string(tries + 1) +
                             " linhas perdidas enquanto não pôde ser gravado (um item do caminho não é uma pasta)"))
        << written[0];
    EXPECT_TRUE(written[1].ends_with("[info] três"));
}

TEST_F(ProbeLoggerTest, AWriteErrorLosesTheLineButNotTheSystemLog) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ProbeLogger log(fs::path("/dev/full"), 1'000'000, 2, false, system);
    log.info("um");
    log.info("dois");
    EXPECT_EQ(system->entries.size(), 2u);
}

TEST(ProbeLoggerOnAFullDisk, WritingResumesWhenSpaceReturnsWithTheCountOfTheLostLines) {
    const std::string skipped = kestrava::testing::SmallDisk::run(64 * 1024, [](const fs::path& disk) {
        using kestrava::testing::SmallDisk;
        auto system = std::make_shared<RecordingSystemLog>();
        const fs::path url = disk / "probe.log";
        ProbeLogger log(url, 1'000'000, 2, false, system);
        log.info("antes");
        SmallDisk::fill(disk);
        // A line too long for what is left is cut short; the next ones are not tried.
        log.info(std::string(8192, 'x'));
        log.info("perdida");
        SmallDisk::free(disk);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (lines(url).size() < 3 && std::chrono::steady_clock::now() < deadline) {
            log.info("de volta");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto written = lines(url);
        ASSERT_GE(written.size(), 4u);
        EXPECT_TRUE(written[0].ends_with("[info] antes"));
        // The cut line stays on its own line, then the count, then what came after.
        EXPECT_EQ(written[1].find_first_not_of("0123456789-:. []infox"), std::string::npos);
        EXPECT_TRUE(std::regex_match(written[2], lineFormat)) << written[2];
        EXPECT_NE(written[2].find("[aviso] O registro em arquivo voltou: "), std::string::npos) << written[2];
        EXPECT_TRUE(
            written[2].ends_with(" linhas perdidas enquanto não pôde ser gravado (não há espaço livre no "
                                 "disco)"))
            << written[2];
        EXPECT_TRUE(written[3].ends_with("[info] de volta"));
        // Every line reached the system log; in the file, each is written or
        // counted as lost (the cut one too), beside the count's own line.
        const auto lost = std::stoul(written[2].substr(written[2].find("voltou: ") + 8));
        EXPECT_EQ(system->entries.size() + 2, written.size() + lost);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(ProbeLoggerTest, RepeatedLinesOfOneKeyAreFoldedForTheWindow) {
    ProbeLogger log(file(), 1'000'000, 2, false, system);
    log.setFoldWindow(std::chrono::seconds(1));
    for (int i = 0; i < 500; ++i)
        log.repeated(ProbeLogger::Level::info, "10.0.0.5 ocupado", "App em 10.0.0.5 recebeu \"ocupado\"");
    log.repeated(ProbeLogger::Level::info, "10.0.0.6 ocupado", "App em 10.0.0.6 recebeu \"ocupado\"");
    log.info("outra linha");
    EXPECT_EQ(lines(file()).size(), 3u);
    // The window is over: the next line of the key comes after the count of the folded ones.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log.repeated(ProbeLogger::Level::info, "10.0.0.5 ocupado", "App em 10.0.0.5 recebeu \"ocupado\"");
    log.close();  // and the pending count of the other key, once it has one
    const auto written = lines(file());
    ASSERT_EQ(written.size(), 5u);
    EXPECT_TRUE(written[0].ends_with("[info] App em 10.0.0.5 recebeu \"ocupado\""));
    EXPECT_TRUE(written[1].ends_with("[info] App em 10.0.0.6 recebeu \"ocupado\""));
    EXPECT_TRUE(written[2].ends_with("[info] outra linha"));
    EXPECT_TRUE(written[3].ends_with("[info] App em 10.0.0.5 recebeu \"ocupado\" … e mais 499 vezes em 1 s"))
        << written[3];
    EXPECT_TRUE(written[4].ends_with("[info] App em 10.0.0.5 recebeu \"ocupado\""));
}

TEST_F(ProbeLoggerTest, WithoutAFileOnlyTheSystemLogIsWritten) {
    ProbeLogger log(std::nullopt, 1'000'000, 2, true, system);
    log.info("só no sistema");
    log.debug("também");
    EXPECT_EQ(system->entries.size(), 2u);
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(ProbeLoggerTest, RotatedNamesEndInLogWhateverTheExtension) {
    ProbeLogger log(folder / "servidor.txt", 4096, 2, false, system);
    EXPECT_EQ(log.rotatedURL(1), folder / "servidor.1.log");
    for (int i = 1; i <= 5; ++i) log.info(messageForKilobyteLine(i));
    EXPECT_TRUE(fs::exists(folder / "servidor.1.log"));
}

TEST_F(ProbeLoggerTest, TheDefaultFileLivesInTheStateFolder) {
    const char* old = std::getenv("XDG_STATE_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(ProbeLogger::defaultURL(), file());
    if (old)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

// Lines from many threads never interleave, and each rotation happens once:
// with enough files kept, every line is found whole in exactly one file.
TEST_F(ProbeLoggerTest, ConcurrentLinesStayWholeAcrossRotations) {
    constexpr int threads = 8, perThread = 500;
    ProbeLogger log(file(), 16384, 100, false, system);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) log.info("thread " + std::to_string(t) + " linha " + std::to_string(i));
        });
    for (auto& w : writers) w.join();
    log.close();

    std::vector<std::vector<int>> seen(threads);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
        ++files;
        EXPECT_LE(fs::file_size(entry.path()), 16384u);
        for (const auto& line : lines(entry.path())) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(.{23} \[info\] thread (\d+) linha (\d+))"))) << line;
            seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
        }
    }
    EXPECT_GT(files, 2);
    for (auto& numbers : seen) {
        std::sort(numbers.begin(), numbers.end());
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i) ASSERT_EQ(numbers[i], i);
    }
}

}  // namespace
}  // namespace kestrava
