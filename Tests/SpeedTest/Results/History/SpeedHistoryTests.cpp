#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "SpeedTest/Results/ChildProcess.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using nlohmann::json;

namespace {

constexpr const char* historyName = "speedtest-history.json";
constexpr const char* archiveName = "speedtest-history-arquivo.json";
constexpr const char* restartFolder = "KESTRAVA_RESTART_FOLDER";
constexpr const char* restartOutput = "seen-after-restart.json";

class SpeedHistoryTest : public ::testing::Test {
protected:
    std::unique_ptr<SpeedHistory> open() {
        return std::make_unique<SpeedHistory>(folder.path(), historyName, archiveName, main);
    }

    // Runs the file thread and the main thread until neither has work left.
    void settle(SpeedHistory& history) {
        for (;;) {
            history.waitForFileWork();
            if (main.drain() == 0) {
                history.waitForFileWork();
                if (main.drain() == 0) return;
            }
        }
    }

    std::unique_ptr<SpeedHistory> loaded() {
        auto history = open();
        history->loadIfNeeded();
        settle(*history);
        EXPECT_TRUE(history->isLoaded());
        return history;
    }

    // n records a minute apart, the newest first, ids from `firstId`.
    static std::vector<R> records(int n, int firstId = 1, int startMinutes = 0) {
        std::vector<R> list;
        for (int i = 0; i < n; ++i)
            list.push_back(minimalRecord(firstId + i, SpeedTestKind::lan, sampleDate(-60 * (startMinutes + i))));
        return list;
    }

    void writeHistory(const std::vector<R>& list) { AtomicFile::write(folder / historyName, json(list).dump(2)); }

    std::vector<R> readFile(const char* name) {
        auto text = AtomicFile::read(folder / name);
        if (!text) return {};
        return json::parse(*text).get<std::vector<R>>();
    }

    TempFolder folder;
    QueueExecutor main;
};

std::vector<int> ids(const std::vector<R>& list) {
    std::vector<int> out;
    for (const auto& r : list) out.push_back(r.id().bytes[14] << 8 | r.id().bytes[15]);
    return out;
}

}  // namespace

TEST_F(SpeedHistoryTest, StartsEmptyAndLoadsNewestFirst) {
    auto history = open();
    EXPECT_FALSE(history->isLoaded());
    EXPECT_FALSE(history->latest(SpeedTestKind::lan));
    auto list = records(3);
    std::reverse(list.begin(), list.end());
    writeHistory(list);
    int called = 0;
    history->loadIfNeeded([&] {
        ++called;
        EXPECT_EQ(history->results().size(), 3u);
    });
    history->loadIfNeeded([&] {
        ++called;
        EXPECT_TRUE(history->isLoaded());
    });
    settle(*history);
    EXPECT_EQ(called, 2);
    EXPECT_EQ(ids(history->results()), (std::vector<int>{1, 2, 3}));
    history->loadIfNeeded([&] { ++called; });  // already loaded: at once
    EXPECT_EQ(called, 3);
    EXPECT_EQ(history->latest(SpeedTestKind::lan)->id(), sampleId(1));
    EXPECT_FALSE(history->latest(SpeedTestKind::internet));
}

TEST_F(SpeedHistoryTest, AddingToAFullHistoryMovesTheOldestToTheArchive) {
    writeHistory(records(2000, 1, 1));
    auto history = loaded();
    int noticeSignals = 0;
    QObject::connect(history.get(), &SpeedHistory::archiveNoticeChanged, [&] { ++noticeSignals; });
    history->add(minimalRecord(5000, SpeedTestKind::lan, sampleDate()));
    settle(*history);
    EXPECT_EQ(history->results().size(), 2000u);
    EXPECT_EQ(history->results().front().id(), sampleId(5000));
    EXPECT_EQ(
        history->archiveNotice(),
        "1 teste(s) mais antigo(s) foram movidos para speedtest-history-arquivo.json, na pasta de dados do Kestrava.");
    EXPECT_EQ(noticeSignals, 1);
    EXPECT_FALSE(history->lastError());
    EXPECT_EQ(ids(readFile(archiveName)), std::vector<int>{2000});
    EXPECT_EQ(readFile(historyName), history->results());

    // A restarted process loads the same list and leaves both files as they are.
    const auto historyBytes = AtomicFile::read(folder / historyName),
               archiveBytes = AtomicFile::read(folder / archiveName);
    const auto child =
        runThisBinary("SpeedHistoryRestart.DISABLED_LoadsTheStoredList", {{restartFolder, folder.path().string()}});
    ASSERT_EQ(child.exitStatus, 0) << child.output;
    ASSERT_NE(child.output.find("[       OK ] SpeedHistoryRestart.DISABLED_LoadsTheStoredList"), std::string::npos)
        << child.output;
    EXPECT_EQ(readFile(restartOutput), history->results());
    EXPECT_EQ(AtomicFile::read(folder / historyName), historyBytes);
    EXPECT_EQ(AtomicFile::read(folder / archiveName), archiveBytes);

    history->dismissArchiveNotice();
    EXPECT_FALSE(history->archiveNotice());

    // Older than everything stored and the history full: straight to the archive.
    history->add(minimalRecord(6000, SpeedTestKind::lan, sampleDate(-1'000'000)));
    settle(*history);
    EXPECT_EQ(history->results().front().id(), sampleId(5000));
    EXPECT_EQ(ids(readFile(archiveName)), (std::vector<int>{2000, 6000}));  // appended at the end
}

TEST_F(SpeedHistoryTest, TheArchiveNoticeNamesTheFixedArchiveFile) {
    writeHistory(records(2000, 1, 1));
    SpeedHistory history(folder.path(), historyName, "other-archive.json", main);
    history.loadIfNeeded();
    settle(history);
    history.add(minimalRecord(5000, SpeedTestKind::lan, sampleDate()));
    settle(history);
    EXPECT_EQ(ids(readFile("other-archive.json")), std::vector<int>{2000});
    EXPECT_EQ(
        history.archiveNotice(),
        "1 teste(s) mais antigo(s) foram movidos para speedtest-history-arquivo.json, na pasta de dados do Kestrava.");
}

TEST_F(SpeedHistoryTest, AnOversizedFileIsShownWholeThenCutInOneBatch) {
    writeHistory(records(2500, 1, 1));
    auto history = loaded();
    EXPECT_EQ(history->results().size(), 2500u);
    history->add(minimalRecord(9000, SpeedTestKind::lan, sampleDate()));
    settle(*history);
    EXPECT_EQ(history->results().size(), 2000u);
    const auto archived = readFile(archiveName);
    ASSERT_EQ(archived.size(), 501u);
    EXPECT_EQ(ids(archived).front(), 2000);  // the batch newest first
    EXPECT_EQ(ids(archived).back(), 2500);
    EXPECT_EQ(history->archiveNotice()->rfind("501 teste(s)", 0), 0u);
}

TEST_F(SpeedHistoryTest, AFailedArchiveWriteKeepsTheTestsInTheHistory) {
    writeHistory(records(2000, 1, 1));
    std::filesystem::create_directories(folder / archiveName);  // nothing can be written there
    auto history = loaded();
    history->add(minimalRecord(5000, SpeedTestKind::lan, sampleDate()));
    settle(*history);
    EXPECT_EQ(history->results().size(), 2001u);
    EXPECT_EQ(readFile(historyName).size(), 2001u);
    EXPECT_FALSE(history->archiveNotice());
    ASSERT_TRUE(history->lastError());
    EXPECT_NE(history->lastError()->find("speedtest-history-arquivo.json"), std::string::npos) << *history->lastError();
    EXPECT_NE(history->lastError()->find("continuam no histórico"), std::string::npos);

    // A change that moves nothing still keeps them in the file.
    history->deleteResults({sampleId(3)});
    settle(*history);
    EXPECT_EQ(readFile(historyName).size(), 2000u);
    EXPECT_EQ(history->results().size(), 2000u);

    // Once the archive can be written, the next add moves them.
    std::filesystem::remove(folder / archiveName);
    history->add(minimalRecord(5001, SpeedTestKind::lan, sampleDate(1)));
    history->add(minimalRecord(5002, SpeedTestKind::lan, sampleDate(2)));
    settle(*history);
    EXPECT_EQ(history->results().size(), 2000u);
    EXPECT_EQ(ids(readFile(archiveName)), (std::vector<int>{2000, 1999}));
    EXPECT_EQ(readFile(historyName).size(), 2000u);
    EXPECT_FALSE(history->lastError());
}

TEST_F(SpeedHistoryTest, BackToBackAddsWhileTheArchiveFailsLoseNothing) {
    writeHistory(records(2000, 1, 1));
    std::filesystem::create_directories(folder / archiveName);
    auto history = loaded();
    // The second add is made before the first one's failure reaches the main thread.
    history->add(minimalRecord(5000, SpeedTestKind::lan, sampleDate()));
    history->add(minimalRecord(5001, SpeedTestKind::lan, sampleDate(1)));
    history->waitForFileWork();
    EXPECT_EQ(readFile(historyName).size(), 2002u);
    settle(*history);
    EXPECT_EQ(history->results().size(), 2002u);
    EXPECT_EQ(readFile(historyName), history->results());
}

TEST_F(SpeedHistoryTest, AnUnreadableArchiveIsNeverOverwritten) {
    writeHistory(records(2000, 1, 1));
    auto history = loaded();
    // The archive exists but reads fail: replacing it with the new batch would lose it.
    std::filesystem::create_directories(folder / archiveName / "old");
    history->add(minimalRecord(5000, SpeedTestKind::lan, sampleDate()));
    settle(*history);
    EXPECT_TRUE(std::filesystem::exists(folder / archiveName / "old"));
    EXPECT_EQ(readFile(historyName).size(), 2001u);
    EXPECT_TRUE(history->lastError());
}

TEST_F(SpeedHistoryTest, AnUndecodableHistoryIsSetAsideWithoutLosingEarlierCopies) {
    AtomicFile::write(folder / (std::string(historyName) + ".bad"), "earlier copy");
    json spoiled = json::array({json(minimalRecord(1))});
    spoiled[0]["kind"] = "LAN";
    AtomicFile::write(folder / historyName, spoiled.dump());
    auto history = loaded();
    EXPECT_TRUE(history->results().empty());
    EXPECT_EQ(AtomicFile::read(folder / (std::string(historyName) + ".bad")), "earlier copy");
    EXPECT_EQ(AtomicFile::read(folder / (std::string(historyName) + ".bad.1")), spoiled.dump());
    // The next save replaces the undecodable file.
    history->add(minimalRecord(2));
    settle(*history);
    EXPECT_EQ(ids(readFile(historyName)), std::vector<int>{2});
}

TEST_F(SpeedHistoryTest, ARecordThatCannotBeWrittenIsRefused) {
    auto history = loaded();
    history->add(minimalRecord(1));
    settle(*history);
    R bad = minimalRecord(2);
    bad.durationSeconds = std::numeric_limits<double>::quiet_NaN();
    history->add(bad);
    R notText = minimalRecord(3);
    notText.interface.displayName = "\xFF\xFE";
    history->add(notText);
    settle(*history);
    EXPECT_EQ(ids(history->results()), std::vector<int>{1});
    ASSERT_TRUE(history->lastError());
    EXPECT_EQ(history->lastError()->rfind("Não foi possível salvar o histórico: ", 0), 0u);
    EXPECT_EQ(ids(readFile(historyName)), std::vector<int>{1});
    history->add(minimalRecord(4, SpeedTestKind::lan, sampleDate(5)));
    settle(*history);
    EXPECT_FALSE(history->lastError());  // the next good save clears it
}

TEST_F(SpeedHistoryTest, FailedHistorySaveIsReported) {
    std::filesystem::create_directories(folder / historyName);
    auto history = loaded();
    history->add(minimalRecord(1));
    settle(*history);
    EXPECT_EQ(history->results().size(), 1u);
    ASSERT_TRUE(history->lastError());
    EXPECT_EQ(history->lastError()->rfind("Não foi possível salvar o histórico: ", 0), 0u);
}

TEST_F(SpeedHistoryTest, DeleteAndChangesBeforeLoading) {
    writeHistory(records(3));
    auto history = open();
    // Changes made before the first load land on top of the stored list.
    history->add(minimalRecord(10, SpeedTestKind::lan, sampleDate(60)));
    history->deleteResults({sampleId(2)});
    settle(*history);
    EXPECT_TRUE(history->isLoaded());
    EXPECT_EQ(ids(history->results()), (std::vector<int>{10, 1, 3}));
    EXPECT_EQ(ids(readFile(historyName)), (std::vector<int>{10, 1, 3}));

    std::filesystem::remove(folder / historyName);
    history->deleteResults({});
    settle(*history);
    EXPECT_FALSE(std::filesystem::exists(folder / historyName));  // an empty set writes nothing
    history->deleteResults({sampleId(77)});
    settle(*history);
    EXPECT_EQ(ids(readFile(historyName)), (std::vector<int>{10, 1, 3}));  // no match still writes
}

TEST_F(SpeedHistoryTest, SameDatesKeepTheirOrder) {
    writeHistory(
        {minimalRecord(1, SpeedTestKind::lan, sampleDate()), minimalRecord(2, SpeedTestKind::lan, sampleDate())});
    auto history = loaded();
    history->add(minimalRecord(3, SpeedTestKind::lan, sampleDate()));
    settle(*history);
    EXPECT_EQ(ids(history->results()), (std::vector<int>{3, 1, 2}));
    auto reopened = std::make_unique<SpeedHistory>(folder.path(), historyName, archiveName, main);
    reopened->loadIfNeeded();
    settle(*reopened);
    EXPECT_EQ(ids(reopened->results()), (std::vector<int>{3, 1, 2}));

    auto split = SpeedHistory::applyLimit(records(5), 3);
    EXPECT_EQ(ids(split.kept), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ids(split.overflow), (std::vector<int>{4, 5}));
    EXPECT_TRUE(SpeedHistory::applyLimit(records(3), 3).overflow.empty());
}

TEST_F(SpeedHistoryTest, PreviousTest) {
    auto lanAt = [](int id, int minutesAgo, const char* bsd, std::optional<IPv4Address> host) {
        R r = minimalRecord(id, SpeedTestKind::lan, sampleDate(-60 * minutesAgo));
        r.interface.bsdName = bsd;
        if (host) r.lan = R::LANInfo{*host, 3000, false, std::nullopt};
        return r;
    };
    const IPv4Address a(192, 168, 0, 10), b(192, 168, 0, 11);
    writeHistory({lanAt(1, 0, "en0", a), lanAt(2, 10, "en0", b), lanAt(3, 20, "en1", a), lanAt(4, 30, "en0", a),
                  minimalRecord(5, SpeedTestKind::internet, sampleDate(-60 * 15))});
    auto history = loaded();
    const R current = history->results().front();
    EXPECT_EQ(history->previous(current)->id(), sampleId(4));  // same interface and host over a newer one
    EXPECT_EQ(history->previous(lanAt(9, 5, "en0", std::nullopt))->id(), sampleId(2));  // same interface
    EXPECT_EQ(history->previous(lanAt(9, 5, "wlan0", a))->id(), sampleId(2));           // any earlier
    EXPECT_FALSE(history->previous(history->results().back()));                         // nothing earlier
    EXPECT_FALSE(history->previous(minimalRecord(5, SpeedTestKind::internet, sampleDate(-60 * 15))));
    R sameTime = lanAt(8, 30, "en0", a);
    EXPECT_FALSE(history->previous(sameTime));  // never the same or a later date
}

TEST_F(SpeedHistoryTest, DataFolderFollowsXdg) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    std::string old = saved ? saved : "";
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    {
        SpeedHistory history(SpeedHistory::filename, SpeedHistory::archiveFilename, main);
        EXPECT_EQ(history.folderURL(), folder / "Kestrava");
        history.add(minimalRecord(1));
        settle(history);
        EXPECT_TRUE(std::filesystem::exists(folder / "Kestrava" / "speedtest-history.json"));
    }
    if (saved)
        setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// Run only by the test above, as the restarted process: loads the history
// of the folder it is given and writes what it shows to restartOutput.
TEST(SpeedHistoryRestart, DISABLED_LoadsTheStoredList) {
    const char* folder = std::getenv(restartFolder);
    if (!folder) GTEST_SKIP() << "started by AddingToAFullHistoryMovesTheOldestToTheArchive only";
    QueueExecutor main;
    SpeedHistory history(folder, historyName, archiveName, main);
    history.loadIfNeeded();
    while (!history.isLoaded()) {
        history.waitForFileWork();
        main.drain();
    }
    EXPECT_EQ(history.results().size(), 2000u);
    EXPECT_FALSE(history.archiveNotice());  // the notice belongs to the process that moved them
    AtomicFile::write(std::filesystem::path(folder) / restartOutput, json(history.results()).dump());
}
