#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Base/ObserverList.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Map/PathMapper/PathMapEnvironment.hpp"
#include "SpeedTest/Probe/Discovery/DiscoveredProbe.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"

namespace kestrava {

class BackgroundJobs;
class MainExecutor;

// The model of the path-map screen: the services handed to the measurement,
// the last map, whether a run is under way and the last failure's text. Main
// thread only; the measurement blocks on a worker the model owns, and its
// result comes back through the main executor. Destroying the model asks the
// worker to stop at its next wait and joins it; nothing reaches a gone model.
class PathMapModel {
public:
    enum class Property { environment, map, isRunning, errorMessage, phase };
    static constexpr std::size_t propertyCount = 5;

    // The measurement of one run, on the worker: towards probe, from origin
    // when one is given, else from this computer with the environment.
    using Measure = std::function<PathMap(const DiscoveredProbe& probe, const NetworkContext& context,
                                          const std::optional<DiscoveredProbe>& origin,
                                          const PathMapEnvironment& environment, std::stop_token stop)>;

    explicit PathMapModel(MainExecutor& main);
    PathMapModel(MainExecutor& main, Measure measure);
    ~PathMapModel();
    PathMapModel(const PathMapModel&) = delete;
    PathMapModel& operator=(const PathMapModel&) = delete;

    ObserverList::Token observe(Property property, std::function<void()> callback);
    void removeObserver(Property property, ObserverList::Token token);

    const PathMapEnvironment& environment() const noexcept { return environment_; }
    void setEnvironment(PathMapEnvironment environment);
    const std::optional<PathMap>& map() const noexcept { return map_; }
    bool isRunning() const noexcept { return isRunning_; }
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    // What the running measurement does now ("Mapeando: …"); none between runs.
    const std::optional<std::string>& phase() const noexcept { return phase_; }
    // The last failed run's target and what its failure says of that probe
    // (kind `other` when measured from an origin, which may have failed on
    // its own account); none after a success. Set with errorMessage.
    const std::optional<IPv4Address>& failedProbe() const noexcept { return failedProbe_; }
    const std::optional<ProbeProblem>& problem() const noexcept { return problem_; }
    // The target of the run under way.
    const std::optional<IPv4Address>& runningProbe() const noexcept { return runningProbe_; }

    // Told what a run from an origin probe holds as it starts: that probe,
    // busy with the run, and this computer on the run's interface, the client
    // it sees. The call it gives is made as the run ends, with whether the
    // probe turned the run away as busy with another test. A run from this
    // computer holds no probe.
    using OwnTestEnd = std::function<void(bool turnedAwayBusy)>;
    std::function<OwnTestEnd(std::vector<IPv4Address> probes, std::set<IPv4Address> clients)> ownTest;

    // Starts one measurement and returns at once; ignored while one runs.
    void run(const DiscoveredProbe& probe, const NetworkContext& context,
             const std::optional<DiscoveredProbe>& origin = std::nullopt);

    // The measurement the model uses unless told otherwise.
    static PathMap measure(const DiscoveredProbe& probe, const NetworkContext& context,
                           const std::optional<DiscoveredProbe>& origin, const PathMapEnvironment& environment,
                           std::stop_token stop);
    // The user text of a failed run.
    static std::string failureText(std::exception_ptr error);

private:
    struct Alive {};
    template <class T>
    void assign(T& field, T value, Property property) {
        if (field == value) return;
        field = std::move(value);
        notify(property);
    }
    void notify(Property property);
    void finish(std::optional<PathMap> result, std::optional<std::string> error, std::optional<ProbeProblem> problem,
                bool turnedAwayBusy);
    void endOwnTest(bool turnedAwayBusy);

    MainExecutor& main_;
    Measure measure_;
    std::array<ObserverList, propertyCount> observers_;
    PathMapEnvironment environment_;
    std::optional<PathMap> map_;
    bool isRunning_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> phase_;
    std::optional<IPv4Address> failedProbe_, runningProbe_;
    std::optional<ProbeProblem> problem_;
    OwnTestEnd ownTestEnd_;

    std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
    std::stop_source stop_;
    std::unique_ptr<BackgroundJobs> jobs_;  // last: joins before the rest goes
};

}  // namespace kestrava
