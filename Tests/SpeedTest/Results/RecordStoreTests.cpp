#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "LanCore/Storage/JSONStore.hpp"
#include "SpeedTest/Results/ChildProcess.hpp"
#include "SpeedTest/Results/Records.hpp"
#include "Support/TempFolder.hpp"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

constexpr const char* folderVariable = "KESTRAVA_RECORDS_FOLDER";
constexpr const char* fileName = "records.json";

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SpeedTestRecordStore, EveryKindOfRecordReadsBackEqualInAFreshProcess) {
    TempFolder folder;
    JSONStore<std::vector<R>> store(folder.path(), fileName, {});
    store.save(everyKindOfRecord());
    const auto child = runThisBinary("SpeedTestRecordStoreChild.DISABLED_LoadsWhatTheParentSaved",
                                     {{folderVariable, folder.path().string()}});
    EXPECT_EQ(child.exitStatus, 0) << child.output;
    EXPECT_NE(child.output.find("[       OK ] SpeedTestRecordStoreChild.DISABLED_LoadsWhatTheParentSaved"),
              std::string::npos)
        << child.output;
    // What the fresh process wrote back is byte for byte what this one wrote.
    EXPECT_EQ(contents(folder / "again.json"), contents(folder / fileName));
}

// Run only by the test above, in its own process.
TEST(SpeedTestRecordStoreChild, DISABLED_LoadsWhatTheParentSaved) {
    const char* folder = std::getenv(folderVariable);
    if (!folder) GTEST_SKIP() << "started by SpeedTestRecordStore only";
    JSONStore<std::vector<R>> store(folder, fileName, {});
    const auto loaded = store.load();
    const auto expected = everyKindOfRecord();
    ASSERT_EQ(loaded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(loaded[i], expected[i]) << "record " << i;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / (std::string(fileName) + ".bad")));
    JSONStore<std::vector<R>>(folder, "again.json", {}).save(loaded);
}
