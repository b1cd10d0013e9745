#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadRun/Summary/RunRecords.hpp"
#include "SpeedTest/Results/ChildProcess.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava {
namespace {

using json = nlohmann::json;
using testing::bareRun;
using testing::fullRun;
using testing::TempFolder;

constexpr const char* folderVariable = "KESTRAVA_LOAD_HISTORY_FOLDER";

// A full run whose identities are fixed, so another process can build it too.
LoadRunSummary fixedRun() {
    auto r = fullRun();
    r.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    r.events[0].id = *Uuid::parse("21111111-2222-4333-8444-555555555555");
    r.events[1].id = *Uuid::parse("31111111-2222-4333-8444-555555555555");
    return r;
}

class LoadHistoryTest : public ::testing::Test {
protected:
    std::unique_ptr<LoadHistory> open(const std::filesystem::path& at) {
        return std::make_unique<LoadHistory>(at, LoadHistory::filename, main);
    }
    std::unique_ptr<LoadHistory> open() { return open(folder.path()); }

    // Runs the file thread and the main thread until neither has work left.
    void settle(LoadHistory& history) {
        for (;;) {
            history.waitForFileWork();
            if (main.drain() == 0) {
                history.waitForFileWork();
                if (main.drain() == 0) return;
            }
        }
    }
    std::unique_ptr<LoadHistory> loaded() {
        auto history = open();
        history->loadIfNeeded();
        settle(*history);
        EXPECT_TRUE(history->isLoaded());
        return history;
    }
    std::filesystem::path file() const { return folder / LoadHistory::filename; }
    json fileDocument() const {
        auto text = AtomicFile::read(file());
        return text ? json::parse(*text) : json();
    }

    TempFolder folder;
    QueueExecutor main;
};

TEST_F(LoadHistoryTest, AnotherProcessReadsTheFullRecordEqual) {
    auto history = loaded();
    history->add(fixedRun());
    settle(*history);
    EXPECT_FALSE(history->lastError());
    const auto child = kestrava::testing::runThisBinary("LoadHistoryChild.DISABLED_ReadsWhatAnotherProcessAdded",
                                                        {{folderVariable, folder.path().string()}});
    EXPECT_EQ(child.exitStatus, 0) << child.output;
    EXPECT_NE(child.output.find("[       OK ] LoadHistoryChild.DISABLED_ReadsWhatAnotherProcessAdded"),
              std::string::npos)
        << child.output;
}

TEST(LoadHistoryChild, DISABLED_ReadsWhatAnotherProcessAdded) {
    const char* at = std::getenv(folderVariable);
    ASSERT_TRUE(at);
    QueueExecutor main;
    LoadHistory history(std::filesystem::path(at), LoadHistory::filename, main);
    history.loadIfNeeded();
    for (int i = 0; i < 100 && !history.isLoaded(); ++i) {
        history.waitForFileWork();
        main.drain();
    }
    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.runs()[0], fixedRun());
}

TEST_F(LoadHistoryTest, TheHundredAndFirstAddDropsTheOldest) {
    auto history = loaded();
    std::vector<Uuid> ids;
    for (int i = 0; i < 101; ++i) {
        auto run = bareRun(1'767'225'600 + i);
        ids.push_back(run.id);
        history->add(run);
    }
    settle(*history);
    ASSERT_EQ(history->runs().size(), 100u);
    EXPECT_EQ(history->runs().front().id, ids.back());
    EXPECT_EQ(history->runs().back().id, ids[1]);
    EXPECT_EQ(fileDocument().size(), 100u);
    EXPECT_EQ(open()->runs().size(), 0u);  // nothing read before loadIfNeeded
}

TEST_F(LoadHistoryTest, OneBadRecordKeepsTheRest) {
    auto a = bareRun(1'767'225'600), b = bareRun(1'767'225'700), c = bareRun(1'767'225'800);
    json document = json::array({json(a), json(b), json(c)});
    document[1]["samples"] = "nenhuma";
    AtomicFile::write(file(), document.dump(2));
    auto history = loaded();
    ASSERT_EQ(history->runs().size(), 2u);
    EXPECT_EQ(history->runs()[0], c);  // newest first
    EXPECT_EQ(history->runs()[1], a);
    EXPECT_TRUE(std::filesystem::exists(folder / (std::string(LoadHistory::filename) + ".bad")));
    auto d = bareRun(1'767'225'900);
    history->add(d);
    settle(*history);
    EXPECT_EQ(fileDocument().size(), 3u);
    // The copy kept aside still holds the damaged record.
    auto bad = AtomicFile::read(folder / (std::string(LoadHistory::filename) + ".bad"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(json::parse(*bad).size(), 3u);

    AtomicFile::write(file(), "{\"not\": \"a list\"}");
    EXPECT_TRUE(loaded()->runs().empty());
}

TEST_F(LoadHistoryTest, ChangesBeforeTheFirstLoadWaitForIt) {
    auto older = bareRun(1'767'225'600), newer = bareRun(1'767'225'700);
    AtomicFile::write(file(), json::array({json(older), json(newer)}).dump(2));  // any order on disk
    auto history = open();
    auto added = bareRun(1'767'000'000);
    history->add(added);
    history->deleteRun(2, older.id);  // its place once loaded and added to
    settle(*history);
    ASSERT_TRUE(history->isLoaded());
    ASSERT_EQ(history->runs().size(), 2u);
    EXPECT_EQ(history->runs()[0], added);  // at the front, not sorted in
    EXPECT_EQ(history->runs()[1], newer);
    EXPECT_EQ(fileDocument().size(), 2u);
}

TEST_F(LoadHistoryTest, DatesAreKeptAtWholeSecondsAndObserversHearRealChanges) {
    auto history = loaded();
    int changes = 0;
    history->runsObservers().add([&] { ++changes; });
    auto run = fixedRun();
    run.date += std::chrono::milliseconds(750);
    run.pathMap->date += std::chrono::milliseconds(250);
    history->add(run);
    settle(*history);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(history->runs()[0], fixedRun());
    history->deleteRun(0, Uuid::random());  // nothing removed: no notice, still a save
    std::filesystem::remove(file());
    settle(*history);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fileDocument().size(), 1u);
}

// Copied files can repeat ids: a row's delete takes that one run, and the
// copies sharing its id stay, in the list and in the file.
TEST_F(LoadHistoryTest, DeletingARowTakesThatOneRunOnly) {
    auto a = bareRun(1'767'225'900), b = bareRun(1'767'225'800), c = bareRun(1'767'225'700), d = bareRun(1'767'225'600);
    b.id = a.id;
    d.id = a.id;
    AtomicFile::write(file(), json::array({json(a), json(b), json(c), json(d)}).dump(2));
    auto history = loaded();
    ASSERT_EQ(history->runs(), (std::vector{a, b, c, d}));

    history->deleteRun(1, a.id);
    settle(*history);
    EXPECT_EQ(history->runs(), (std::vector{a, c, d}));
    EXPECT_EQ(fileDocument(), json::array({json(a), json(c), json(d)}));

    // A place that no longer holds that id (the list moved under the row):
    // with several runs sharing it, none can be told apart, so none goes.
    history->deleteRun(1, a.id);
    settle(*history);
    EXPECT_EQ(history->runs(), (std::vector{a, c, d}));
    // With one run holding it, that run goes.
    history->deleteRun(0, c.id);
    settle(*history);
    EXPECT_EQ(history->runs(), (std::vector{a, d}));
    history->deleteRun(7, d.id);  // past the end
    settle(*history);
    EXPECT_EQ(history->runs(), (std::vector{a, d}));
    history->deleteRun(1, d.id);
    settle(*history);
    EXPECT_EQ(history->runs(), (std::vector{a}));
    EXPECT_EQ(fileDocument(), json::array({json(a)}));
    EXPECT_FALSE(history->lastError());
}

TEST_F(LoadHistoryTest, AFailedSaveIsReportedAndKeepsTheList) {
    auto history = loaded();
    std::filesystem::create_directories(file() / "in-the-way");  // the file's place is taken
    history->add(bareRun());
    settle(*history);
    EXPECT_EQ(history->runs().size(), 1u);
    ASSERT_TRUE(history->lastError());
    EXPECT_TRUE(history->lastError()->starts_with("Não foi possível salvar o histórico do Bombardeio: "));
    std::filesystem::remove_all(file());
    history->add(bareRun());
    settle(*history);
    EXPECT_FALSE(history->lastError());
    EXPECT_EQ(fileDocument().size(), 2u);

    auto broken = bareRun();
    broken.duration = std::numeric_limits<double>::quiet_NaN();
    history->add(broken);
    settle(*history);
    EXPECT_EQ(history->runs().size(), 2u);
    EXPECT_TRUE(history->lastError());
}

}  // namespace
}  // namespace kestrava
