#pragma once
// A load-test model over real settings and history files in a temporary
// folder, with a main thread the test pumps by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/MainExecutor.hpp"
#include "Platform/Power/SleepInhibitor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::testing {

// Counts the locks it hands out and how many are still held.
class CountingInhibitor final : public SleepInhibitor {
public:
    struct Counts {
        std::atomic<int> begun{0};
        std::atomic<int> held{0};
    };
    class Held final : public Token {
    public:
        explicit Held(std::shared_ptr<Counts> counts) : counts_(std::move(counts)) { ++counts_->held; }
        ~Held() override { --counts_->held; }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

    private:
        std::shared_ptr<Counts> counts_;
    };
    std::unique_ptr<Token> begin(const std::string& reason) override {
        EXPECT_EQ(reason, "Bombardeio em andamento");
        ++counts->begun;
        return std::make_unique<Held>(counts);
    }
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
};

class LoadModelFixture {
public:
    LoadModelFixture() { remake(); }
    ~LoadModelFixture() {
        model.reset();
        pump([] { return true; });
        history->waitForFileWork();
    }
    LoadModelFixture(const LoadModelFixture&) = delete;
    LoadModelFixture& operator=(const LoadModelFixture&) = delete;

    void remake() {
        model.reset();
        history.reset();
        history = std::make_unique<LoadHistory>(folder.path(), LoadHistory::filename, main);
        model = std::make_unique<LoadTestModel>(*history, defaults, main, inhibitor);
        pump([&] { return history->isLoaded(); });
    }

    // Serves the main thread until the condition holds; false on time-out.
    // Every pass is timed: the main thread must never be held up.
    bool pump(const std::function<bool()>& condition, std::chrono::seconds within = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto before = std::chrono::steady_clock::now();
            const int ran = main.drain();
            longestPass = std::max(longestPass, std::chrono::steady_clock::now() - before);
            if (condition()) return true;
            if (ran == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return condition();
    }

    TempFolder folder;
    QueueExecutor main;
    UserDefaults defaults{folder.path() / "defaults.json"};
    std::shared_ptr<CountingInhibitor> inhibitor = std::make_shared<CountingInhibitor>();
    std::unique_ptr<LoadHistory> history;
    std::unique_ptr<LoadTestModel> model;
    std::chrono::steady_clock::duration longestPass{};
};

}  // namespace kestrava::testing
