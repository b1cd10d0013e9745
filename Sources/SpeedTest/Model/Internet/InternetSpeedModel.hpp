#pragma once
#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Engine/Internet/FastServiceSettings.hpp"
#include "SpeedTest/Engine/Internet/FastSpeedEngine.hpp"
#include "SpeedTest/Engine/Measurement/SpeedPhase.hpp"
#include "SpeedTest/Model/Live/LiveSpeedState.hpp"
#include "SpeedTest/Model/Live/SpeedTestRunner.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrava {

class MainExecutor;
class SpeedHistory;

// The observable model of the internet speed test: runs the engine on the
// chosen interface, follows it live, and keeps the result in the speed
// history. Main thread only.
class InternetSpeedModel {
public:
    enum class Property { isRunning, lastResult, lastResultIsFromHistory, live, errorMessage, wasCancelled };
    static constexpr std::size_t propertyCount = 6;

    // What the model reaches outside itself, so tests can point it elsewhere.
    struct Environment {
        std::optional<FastSpeedEngine::Configuration> configuration;  // none: the standard one
        std::optional<FastServiceSettings> service;                   // none: the user defaults'
    };

    InternetSpeedModel(SpeedHistory& history, MainExecutor& main);
    InternetSpeedModel(SpeedHistory& history, MainExecutor& main, Environment environment);
    ~InternetSpeedModel();
    InternetSpeedModel(const InternetSpeedModel&) = delete;
    InternetSpeedModel& operator=(const InternetSpeedModel&) = delete;

    ObserverList::Token observe(Property property, std::function<void()> callback);
    void removeObserver(Property property, ObserverList::Token token);

    bool isRunning() const noexcept { return isRunning_; }
    const std::optional<SpeedTestResult>& lastResult() const noexcept { return lastResult_; }
    bool lastResultIsFromHistory() const noexcept { return lastResultIsFromHistory_; }
    const LiveSpeedState& live() const noexcept { return live_; }
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    bool wasCancelled() const noexcept { return wasCancelled_; }
    // The history the model adds to, where screens find the previous test.
    SpeedHistory& history() const noexcept { return history_; }

    std::optional<SpeedPhase> phase() const { return isRunning_ ? live_.phase : std::nullopt; }
    std::optional<std::string> summaryText() const;

    // Ignored while a test runs.
    void start(const NetworkContext& context);
    // Asks the running test to stop; it then ends as cancelled.
    void cancel();

private:
    struct Alive {};
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) {
            field = std::move(value);
            return;
        }
        field = std::move(value);
        notify(property);
    }
    void notify(Property property) { observers_[static_cast<std::size_t>(property)].notify(); }
    void finish(SpeedTestOutcome outcome);

    SpeedHistory& history_;
    MainExecutor& main_;
    Environment env_;
    std::array<ObserverList, propertyCount> observers_;
    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    SpeedTestRunner runner_;

    bool isRunning_ = false;
    std::optional<SpeedTestResult> lastResult_;
    bool lastResultIsFromHistory_ = false;
    LiveSpeedState live_;
    std::optional<std::string> errorMessage_;
    bool wasCancelled_ = false;
};

}  // namespace kestrava
