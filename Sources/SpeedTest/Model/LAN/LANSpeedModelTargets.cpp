// The typed targets: a probe at a typed address, the OpenSpeedTest entry,
// prepared and recent targets.
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "SpeedTest/Model/LAN/LANAddressInput.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace kestrava {

namespace {

bool mayBeBlocked(const ProbeFailure& f) {
    using K = ProbeFailure::Kind;
    return f.kind() == K::refused || f.kind() == K::timeout || f.kind() == K::noResponse || f.kind() == K::closed;
}

// Waits the pause unless the stop comes first; true when it was not stopped.
bool pause(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    return !cv.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

LANSpeedModel::ProbeOutcome LANSpeedModel::checkForProbe(IPv4Address host, std::uint16_t port,
                                                         std::optional<std::uint32_t> interfaceIndex, double timeout,
                                                         std::stop_token stop) {
    using K = ProbeFailure::Kind;
    const auto success = [](ProbeInfoQuery::Result r) {
        return ProbeOutcome{ProbeOutcomeKind::probe, std::move(r.probe), r.busy.value_or(false)};
    };
    try {
        return success(ProbeSpeedEngine::fetchInfo(host, port, interfaceIndex, timeout, stop));
    } catch (const ProbeFailure& f) {
        if (f.kind() == K::unreachable) return {ProbeOutcomeKind::unreachable, std::nullopt, false};
        if (f.kind() == K::busy) {
            SpeedTestResult::ProbeInfo info;
            info.address = host;
            info.port = port;
            return {ProbeOutcomeKind::busy, info, true};
        }
    } catch (...) {
        return {};
    }
    // The TCP port did not answer as a probe: is one there behind a firewall?
    std::optional<DiscoveredProbe> announced;
    try {
        for (auto& p : ProbeDiscovery::discover({host}, interfaceIndex, std::chrono::duration<double>(0.7), port, stop))
            if (p.address == host) {
                announced = std::move(p);
                break;
            }
    } catch (...) {
        return {};
    }
    if (!announced) return {};
    try {
        return success(ProbeSpeedEngine::fetchInfo(host, port, interfaceIndex, timeout, stop));
    } catch (const ProbeFailure& f) {
        SpeedTestResult::ProbeInfo info;
        info.name = announced->name;
        info.os = announced->os;
        info.address = host;
        if (f.kind() == K::busy) {
            info.port = port;
            return {ProbeOutcomeKind::busy, info, true};
        }
        if (mayBeBlocked(f)) {
            info.version = announced->version;
            info.port = announced->tcpPort;
            return {ProbeOutcomeKind::blocked, info, false};
        }
    } catch (...) {}
    return {};
}

void LANSpeedModel::applyOutcome(const ProbeOutcome& outcome, IPv4Address host) {
    switch (outcome.kind) {
    case ProbeOutcomeKind::probe: setDetection(LANServerDetection::probe(host, *outcome.info, outcome.busy)); break;
    case ProbeOutcomeKind::busy: setDetection(LANServerDetection::probe(host, *outcome.info, true)); break;
    case ProbeOutcomeKind::blocked:
        setDetection(LANServerDetection::blocked(host, *outcome.info, BlockedPort::tcp));
        break;
    case ProbeOutcomeKind::unreachable:
        assign(localNetworkBlocked_, true, Property::localNetworkBlocked);
        setDetection(LANServerDetection::noProbe(host));
        break;
    case ProbeOutcomeKind::none: setDetection(LANServerDetection::noProbe(host)); break;
    }
}

std::optional<LANSpeedModel::DetectedProbe> LANSpeedModel::manualDetectedProbe() const {
    const auto host = manualProbeHost();
    if (!host || detection_.kind != LANServerDetection::Kind::probe || detection_.address != *host) return std::nullopt;
    return DetectedProbe{*detection_.info, detection_.busy};
}

std::optional<LANSpeedModel::BlockedProbe> LANSpeedModel::manualBlockedProbe() const {
    const auto host = manualProbeHost();
    if (!host || detection_.kind != LANServerDetection::Kind::blocked || detection_.address != *host)
        return std::nullopt;
    return BlockedProbe{*detection_.info, detection_.port};
}

void LANSpeedModel::cancelDetection() {
    if (detectTask_) detectTask_->request_stop();
    detectTask_.reset();
}

void LANSpeedModel::detectManualProbe(const std::optional<NetworkContext>& context, Done done) {
    cancelDetection();
    auto task = std::make_shared<std::stop_source>();
    detectTask_ = task;
    auto finish = std::make_shared<Done>(std::move(done));
    const auto end = [finish] {
        if (*finish) (*finish)();
    };
    jobs_->run([this, task, context, end, pauseFor = env_.typingPause, stop = stop_.get_token()] {
        std::stop_callback forward(stop, [task] { task->request_stop(); });
        pause(pauseFor, task->get_token());
        post([this, task, context, end](LANSpeedModel& self) {
            if (task->stop_requested() || self.isRunning_) return end();
            const auto host = self.manualProbeHost();
            if (!context || !host) {
                self.setDetection(LANServerDetection::idle());
                return end();
            }
            self.setDetection(LANServerDetection::checking(*host));
            self.jobs_->run([this, task, host = *host, port = self.probePort, index = context->interfaceIndex,
                             timeout = self.env_.queryTimeout, end, stop = self.stop_.get_token()] {
                std::stop_callback forward(stop, [task] { task->request_stop(); });
                auto outcome = checkForProbe(host, port, index, timeout, task->get_token());
                post([task, host, outcome = std::move(outcome), end](LANSpeedModel& self) {
                    if (!task->stop_requested() && self.manualProbeHost() == host) self.applyOutcome(outcome, host);
                    end();
                });
            });
        });
    });
}

void LANSpeedModel::prepare(IPv4Address host, std::optional<std::uint16_t> port, std::optional<std::string> name) {
    clearProblems();
    assign(errorMessage_, std::optional<std::string>{}, Property::errorMessage);
    for (const auto& p : probes_)
        if (p.address == host) {
            selectProbe(p);
            return;
        }
    setShowsAdvanced(true);
    setTargetName(std::move(name));
    setManualProbeText(host.description());
    setAddressText(host.description());
    setUsesFullAddressValue(true);
    if (port && *port != probePort) setPortText(std::to_string(*port));
    setTargetMode(!port || *port == probePort ? LANTargetMode::manualProbe : LANTargetMode::openSpeedTest, false);
    preparedHost_ = host;
    if (prepareTask_) prepareTask_->request_stop();
    auto task = std::make_shared<std::stop_source>();
    prepareTask_ = task;
    assign(isCheckingPreparedHost_, true, Property::isCheckingPreparedHost);
    const std::optional<std::uint32_t> index =
        lastContext_ ? std::optional<std::uint32_t>(lastContext_->interfaceIndex) : std::nullopt;
    jobs_->run([this, task, host, port = probePort, index, timeout = env_.queryTimeout, stop = stop_.get_token()] {
        std::stop_callback forward(stop, [task] { task->request_stop(); });
        auto outcome = checkForProbe(host, port, index, timeout, task->get_token());
        post([task, host, outcome = std::move(outcome)](LANSpeedModel& self) {
            if (task->stop_requested()) return;
            self.assign(self.isCheckingPreparedHost_, false, Property::isCheckingPreparedHost);
            if (self.manualProbeHost() != host) return;
            self.applyOutcome(outcome, host);
            if (self.isRunning_ || self.targetMode_ == LANTargetMode::discovered) return;
            const bool probe = outcome.kind == ProbeOutcomeKind::probe || outcome.kind == ProbeOutcomeKind::busy ||
                               outcome.kind == ProbeOutcomeKind::blocked;
            self.setTargetMode(probe ? LANTargetMode::manualProbe : LANTargetMode::openSpeedTest, false);
        });
    });
}

void LANSpeedModel::select(const LANTarget& target) {
    LANTargetMode mode;
    if (target.isProbe.value_or(false)) {
        for (const auto& p : probes_)
            if (p.address == target.host) {
                selectProbe(p);
                return;
            }
        setManualProbeText(target.host.description());
        mode = LANTargetMode::manualProbe;
    } else {
        setAddressText(target.host.description());
        setUsesFullAddressValue(true);
        setPortText(std::to_string(target.port));
        setUseHTTPS(target.https);
        mode = LANTargetMode::openSpeedTest;
    }
    setTargetName(target.name);
    setTargetMode(mode, true);
    setShowsAdvanced(true);
}

void LANSpeedModel::adapt(const std::optional<IPv4Subnet>& subnet) {
    if (!subnet) {
        if (usesFullAddress_) return;
        if (auto a = IPv4Address::parse(addressText_)) setAddressText(a->description());
        setUsesFullAddressValue(true);
        return;
    }
    if (!usesFullAddress_) return;
    const auto a = IPv4Address::parse(addressText_);
    if (!a || !subnet->contains(*a)) return;
    setAddressText(LANAddressInput::suffix(*a, *subnet));
    setUsesFullAddressValue(false);
}

void LANSpeedModel::setUsesFullAddress(bool full, const std::optional<IPv4Subnet>& subnet) {
    if (full == usesFullAddress_) return;
    const auto a = LANAddressInput::parse(addressText_, usesFullAddress_ ? std::nullopt : subnet);
    setUsesFullAddressValue(full);
    if (!a) return;
    if (full)
        setAddressText(a->description());
    else
        setAddressText(subnet && subnet->contains(*a) ? LANAddressInput::suffix(*a, *subnet) : "");
}

std::optional<LANTarget> LANSpeedModel::target(const std::optional<IPv4Subnet>& subnet) const {
    const auto host = LANAddressInput::parse(addressText_, usesFullAddress_ ? std::nullopt : subnet);
    const auto port = LANAddressInput::parsePort(portText_);
    if (!host || !port) return std::nullopt;
    LANTarget t;
    t.host = *host;
    t.port = *port;
    t.https = useHTTPS_;
    t.name = targetName_;
    return t;
}

std::optional<std::string> LANSpeedModel::inputIssue(const std::optional<NetworkContext>& context) const {
    return LANAddressInput::issue(addressText_, usesFullAddress_, portText_, context);
}

std::optional<LANServerKind> LANSpeedModel::plannedServer() const {
    switch (targetMode_) {
    case LANTargetMode::discovered:
        return selectedProbe() ? std::optional<LANServerKind>(LANServerKind::probe) : std::nullopt;
    case LANTargetMode::manualProbe: return LANServerKind::probe;
    case LANTargetMode::openSpeedTest: return LANServerKind::openSpeedTest;
    }
    return std::nullopt;
}

}  // namespace kestrava
