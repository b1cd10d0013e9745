#pragma once
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Model/Live/MainLoop.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace kestrava::test {

// A LAN model over a user-defaults file and a history in a folder of its own,
// driven by the manual main loop.
class LANModelTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    QueueExecutor main;
    UserDefaults defaults{folder / "defaults.json"};
    std::unique_ptr<SpeedHistory> history =
        std::make_unique<SpeedHistory>(folder.path(), "history.json", "archive.json", main);

    std::unique_ptr<LANSpeedModel> makeModel(LANSpeedModel::Environment env = LANSpeedModel::Environment{}) {
        auto model = std::make_unique<LANSpeedModel>(*history, defaults, main, std::move(env));
        settle();
        return model;
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            history->waitForFileWork();
            main.drain();
        }
    }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return runUntil(main, done, limit);
    }
    void storeJSON(const char* key, const nlohmann::json& value) { defaults.setData(key, value.dump()); }
};

}  // namespace kestrava::test
