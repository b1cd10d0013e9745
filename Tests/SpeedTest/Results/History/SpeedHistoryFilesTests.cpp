// The file side of the history on its own: the history file and its archive
// when one of the two writes fails.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "SpeedTest/Results/History/SpeedHistoryFiles.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

constexpr const char* historyName = "history.json";
constexpr const char* archiveName = "archive.json";

std::vector<int> idsIn(const TempFolder& folder, const char* name) {
    std::vector<int> out;
    const auto text = AtomicFile::read(folder / name);
    if (!text) return out;
    for (const auto& r : nlohmann::json::parse(*text).get<std::vector<R>>())
        out.push_back(r.id().bytes[14] << 8 | r.id().bytes[15]);
    return out;
}

}  // namespace

TEST(SpeedHistoryFiles, ATestArchivedBeforeAFailedHistoryWriteIsArchivedOnce) {
    TempFolder folder;
    const R oldest = minimalRecord(1, SpeedTestKind::lan, sampleDate(-60));
    const R newer = minimalRecord(2, SpeedTestKind::lan, sampleDate());
    R unwritable = minimalRecord(3, SpeedTestKind::lan, sampleDate(60));
    unwritable.durationSeconds = std::numeric_limits<double>::quiet_NaN();  // no history file can hold it
    {
        SpeedHistoryFiles files(folder.path(), historyName, archiveName);
        ASSERT_FALSE(files.save({newer, oldest}, {}, {}).historyError);

        // The oldest moves to the archive, then the history write fails: the
        // history file still holds it.
        const auto failed = files.save({unwritable, newer}, {oldest}, {});
        EXPECT_TRUE(failed.historyError);
        EXPECT_FALSE(failed.archiveError);
        EXPECT_EQ(idsIn(folder, archiveName), std::vector<int>{1});
        EXPECT_EQ(idsIn(folder, historyName), (std::vector<int>{2, 1}));

        // The same move again, in this run: the archive keeps one copy, and
        // the history written now no longer holds it.
        const auto again = files.save({newer}, {oldest}, {});
        EXPECT_FALSE(again.historyError);
        EXPECT_FALSE(again.archiveError);
        EXPECT_EQ(again.archived, 0u);
        EXPECT_TRUE(again.keptBack.empty());
        EXPECT_EQ(idsIn(folder, archiveName), std::vector<int>{1});
        EXPECT_EQ(idsIn(folder, historyName), std::vector<int>{2});
    }

    // After a restart the stale history file brings it back: it is still archived once.
    AtomicFile::write(folder / historyName, nlohmann::json(std::vector<R>{newer, oldest}).dump());
    SpeedHistoryFiles files(folder.path(), historyName, archiveName);
    EXPECT_EQ(files.load().size(), 2u);
    const auto restarted = files.save({newer}, {oldest}, {});
    EXPECT_FALSE(restarted.historyError);
    EXPECT_FALSE(restarted.archiveError);
    EXPECT_EQ(idsIn(folder, archiveName), std::vector<int>{1});
    EXPECT_EQ(idsIn(folder, historyName), std::vector<int>{2});
}
