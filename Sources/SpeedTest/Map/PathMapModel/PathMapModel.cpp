#include "SpeedTest/Map/PathMapModel/PathMapModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include <utility>

namespace kestrava {

namespace {

// The probe turned the run away as busy with another test.
bool busyFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const ProbeProblem& problem) {
        return problem.kind() == ProbeProblem::Kind::busy;
    } catch (const ProbeFailure& failure) {
        return failure.kind() == ProbeFailure::Kind::busy;
    } catch (...) {}
    return false;
}

}  // namespace

PathMapModel::PathMapModel(MainExecutor& main) : PathMapModel(main, &PathMapModel::measure) {}

PathMapModel::PathMapModel(MainExecutor& main, Measure measure)
    : main_(main), measure_(std::move(measure)), jobs_(std::make_unique<BackgroundJobs>("Kestrava.pathmap.run")) {}

PathMapModel::~PathMapModel() {
    alive_.reset();
    stop_.request_stop();
    jobs_.reset();
    // The run's end did not come back: it ends here.
    endOwnTest(false);
}

ObserverList::Token PathMapModel::observe(Property property, std::function<void()> callback) {
    return observers_[static_cast<std::size_t>(property)].add(std::move(callback));
}

void PathMapModel::removeObserver(Property property, ObserverList::Token token) {
    observers_[static_cast<std::size_t>(property)].remove(token);
}

void PathMapModel::notify(Property property) { observers_[static_cast<std::size_t>(property)].notify(); }

void PathMapModel::setEnvironment(PathMapEnvironment environment) {
    environment_ = std::move(environment);
    notify(Property::environment);
}

void PathMapModel::run(const DiscoveredProbe& probe, const NetworkContext& context,
                       const std::optional<DiscoveredProbe>& origin) {
    if (isRunning_) return;
    runningProbe_ = probe.address;
    failedProbe_.reset();
    problem_.reset();
    assign(isRunning_, true, Property::isRunning);
    assign(errorMessage_, std::optional<std::string>(), Property::errorMessage);
    assign(phase_, std::optional<std::string>("Mapeando…"), Property::phase);
    if (origin && ownTest) {
        std::set<IPv4Address> clients;
        if (const auto local = context.localAddress()) clients.insert(*local);
        ownTestEnd_ = ownTest({origin->address}, std::move(clients));
    }
    PathMapEnvironment environment = environment_;
    // Each phase reaches the screen through the main thread, never a gone model.
    environment.progress = [this, alive = std::weak_ptr<Alive>(alive_), chained = environment_.progress,
                            stop = stop_.get_token()](std::string_view text) {
        if (chained) chained(text);
        if (stop.stop_requested()) return;
        main_.post([this, alive, text = std::string(text)]() mutable {
            if (alive.lock() && isRunning_)
                assign(phase_, std::optional<std::string>(std::move(text)), Property::phase);
        });
    };
    jobs_->run([this, alive = std::weak_ptr<Alive>(alive_), stop = stop_.get_token(), measure = measure_, probe,
                context, origin, environment = std::move(environment)] {
        std::optional<PathMap> result;
        std::optional<std::string> error;
        std::optional<ProbeProblem> problem;
        bool turnedAwayBusy = false;
        try {
            result = measure(probe, context, origin, environment, stop);
        } catch (...) {
            turnedAwayBusy = busyFailure(std::current_exception());
            error = failureText(std::current_exception());
            problem = origin ? ProbeProblem(ProbeProblem::Kind::other, *error, std::string())
                             : ProbeProblem::from(std::current_exception(), probe.address.description(),
                                                  probe.displayName(), probe.tcpPort);
        }
        if (stop.stop_requested()) return;
        main_.post([this, alive, result = std::move(result), error = std::move(error), problem = std::move(problem),
                    turnedAwayBusy]() mutable {
            if (alive.lock()) finish(std::move(result), std::move(error), std::move(problem), turnedAwayBusy);
        });
    });
}

void PathMapModel::finish(std::optional<PathMap> result, std::optional<std::string> error,
                          std::optional<ProbeProblem> problem, bool turnedAwayBusy) {
    failedProbe_ = result ? std::nullopt : runningProbe_;
    problem_ = result ? std::nullopt : std::move(problem);
    runningProbe_.reset();
    if (result)
        assign(map_, std::move(result), Property::map);
    else
        assign(errorMessage_, std::move(error), Property::errorMessage);
    assign(phase_, std::optional<std::string>(), Property::phase);
    // The probe is free the moment the run is over, unless it turned the run away.
    endOwnTest(turnedAwayBusy);
    assign(isRunning_, false, Property::isRunning);
}

void PathMapModel::endOwnTest(bool turnedAwayBusy) {
    if (auto end = std::exchange(ownTestEnd_, {})) end(turnedAwayBusy);
}

PathMap PathMapModel::measure(const DiscoveredProbe& probe, const NetworkContext& context,
                              const std::optional<DiscoveredProbe>& origin, const PathMapEnvironment& environment,
                              std::stop_token stop) {
    if (origin)
        return PathMapper::mapPeer(origin->address, origin->tcpPort, probe.address, probe.tcpPort,
                                   context.interfaceIndex, std::move(stop), PathMapTiming(), environment.progress);
    return PathMapper::map(probe.address, probe.tcpPort, context, environment, std::nullopt, std::move(stop));
}

std::string PathMapModel::failureText(std::exception_ptr error) {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const ProbeProblem& problem) {
        return problem.title() + ". " + problem.message();
    } catch (const std::exception& e) {
        const std::string text = e.what();
        if (!text.empty()) return text;
    } catch (...) {}
    return "Ocorreu um erro desconhecido.";
}

}  // namespace kestrava
