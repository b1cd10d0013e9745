#include "ProbeServer/Status/RecentTestsStore.hpp"

#include "Platform/UserDefaults.hpp"
#include "ProbeServer/Status/ProbeServerStatus.hpp"
#include "Support/SmallDisk.hpp"
#include "Support/TempFolder.hpp"
#include "TestRecords.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

using testing::tcpRecord;

std::vector<ProbeTestRecord> series(int count, double from = 1000) {
    ProbeServerStatus status;
    for (int i = 0; i < count; ++i) status.append(tcpRecord(ProbeTestKind::tcpUpload, "10.0.0.9", from + i));
    return status.recent;
}

std::string storedText(const UserDefaults& defaults) {
    auto data = defaults.data(RecentTestsStore::defaultsKey);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

struct RecentTestsStoreTest : ::testing::Test {
    kestrava::testing::TempFolder folder;
    std::filesystem::path file = folder / "defaults.json";
};

TEST_F(RecentTestsStoreTest, SavedRecordsComeBackAtTheNextStart) {
    auto records = series(8);
    {
        UserDefaults defaults(file);
        RecentTestsStore store(defaults);
        EXPECT_TRUE(store.save(records));
        EXPECT_EQ(store.saved(), records);
    }
    UserDefaults reopened(file);
    auto stored = reopened.data(RecentTestsStore::defaultsKey);
    ASSERT_TRUE(stored.has_value());
    auto document = nlohmann::json::parse(stored->begin(), stored->end());
    ASSERT_TRUE(document.is_array());
    EXPECT_EQ(document.size(), 8u);
    EXPECT_EQ(document[0]["date"].get<double>(), 1000);  // oldest first

    RecentTestsStore store(reopened);
    auto restored = store.restore();
    ASSERT_TRUE(restored.has_value());
    EXPECT_EQ(*restored, records);
    EXPECT_EQ(store.saved(), records);
    EXPECT_FALSE(store.save(records));  // the restored list counts as saved
}

TEST_F(RecentTestsStoreTest, OnlyAChangedNonEmptyListIsWritten) {
    UserDefaults defaults(file);
    RecentTestsStore store(defaults);
    EXPECT_FALSE(store.save({}));
    EXPECT_FALSE(defaults.contains(RecentTestsStore::defaultsKey));
    auto first = series(2);
    EXPECT_TRUE(store.save(first));
    EXPECT_FALSE(store.save(first));
    auto changed = first;
    changed[1].stopped = true;
    EXPECT_TRUE(store.save(changed));
    EXPECT_FALSE(store.save({}));  // an empty status list never erases what is stored
    EXPECT_EQ(RecentTestsStore::decode(storedText(defaults)), changed);
}

TEST_F(RecentTestsStoreTest, AListThatCannotBeEncodedStoresNothingButCountsAsSaved) {
    UserDefaults defaults(file);
    RecentTestsStore store(defaults);
    auto good = series(1);
    ASSERT_TRUE(store.save(good));
    auto bad = series(2);
    bad[1].rttAvgMs = std::nan("");
    EXPECT_FALSE(store.save(bad));
    EXPECT_EQ(RecentTestsStore::decode(storedText(defaults)), good);
    EXPECT_EQ(store.saved().size(), 2u);
}

TEST(RecentTestsStoreOnAFullDisk, AListWrittenWhileTheDiskIsFullIsWrittenOnceSpaceReturns) {
    const std::string skipped = kestrava::testing::SmallDisk::run(128 * 1024, [](const std::filesystem::path& disk) {
        using kestrava::testing::SmallDisk;
        const auto file = disk / "defaults.json";
        const auto first = series(1);
        const auto second = series(2);
        {
            UserDefaults defaults(file);
            RecentTestsStore store(defaults);
            ASSERT_TRUE(store.save(first));

            // Full: not saved, and the old list stays on disk.
            SmallDisk::fill(disk);
            EXPECT_FALSE(store.save(second));
            EXPECT_EQ(store.saved(), first);
            EXPECT_TRUE(store.hasUnsaved());
            EXPECT_EQ(RecentTestsStore::decode(storedText(UserDefaults(file))), first);
            // The next status, with the same list, tries again.
            EXPECT_FALSE(store.save(second));
            SmallDisk::free(disk);
            EXPECT_TRUE(store.save(second));
            EXPECT_EQ(store.saved(), second);
            EXPECT_FALSE(store.hasUnsaved());
            EXPECT_EQ(RecentTestsStore::decode(storedText(UserDefaults(file))), second);

            // No later status: the store's end writes what is still unsaved.
            SmallDisk::fill(disk);
            EXPECT_FALSE(store.save(series(3)));
            SmallDisk::free(disk);
        }
        EXPECT_EQ(RecentTestsStore::decode(storedText(UserDefaults(file))), series(3));
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(RecentTestsStoreTest, NothingUnreadableOrEmptyIsRestored) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;  // nullopt: no key at all
    };
    std::string oneBad = *RecentTestsStore::encode(series(3));
    oneBad.replace(oneBad.rfind("\"stopped\":false"), 15, "\"stopped\":\"no\"");
    const Case cases[] = {
        {"nothing stored", std::nullopt},
        {"empty list", "[]"},
        {"one bad record among good ones", oneBad},
        {"not JSON", "probe"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        UserDefaults defaults(file);
        if (c.stored) defaults.setData(RecentTestsStore::defaultsKey, *c.stored);
        RecentTestsStore store(defaults);
        EXPECT_EQ(store.restore(), std::nullopt) << c.what;
        EXPECT_TRUE(store.saved().empty()) << c.what;
    }
    // A text value under the key (not data) is not a stored list either.
    UserDefaults defaults(file);
    defaults.set(RecentTestsStore::defaultsKey, "[]");
    EXPECT_EQ(RecentTestsStore(defaults).restore(), std::nullopt);
}

}  // namespace
}  // namespace kestrava
