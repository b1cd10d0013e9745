// The discovered probes: refreshes, the per-probe queries and the selection.
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Model/LAN/ProbeSelection.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Discovery/LocalNetworkRefused.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

namespace kestrava {

void LANSpeedModel::refreshProbes(const std::optional<NetworkContext>& context, bool silent, Done done) {
    if (!context || isDiscovering_) {
        if (done) done();
        return;
    }
    if (lastContext_ && lastContext_->interfaceName != context->interfaceName) {
        assign(probes_, std::vector<DiscoveredProbe>{}, Property::probes);
        misses_.clear();
        assign(probeDetails_, std::map<IPv4Address, SpeedTestResult::ProbeInfo>{}, Property::probeDetails);
        assign(busyMessages_, std::map<IPv4Address, std::string>{}, Property::busyMessages);
        assign(tcpChecks_, std::map<IPv4Address, TCPCheck>{}, Property::tcpChecks);
        assign(hasDiscovered_, false, Property::hasDiscovered);
    }
    lastContext_ = context;
    const std::uint64_t since = searchMark();
    searches_.insert(since);
    assign(isDiscovering_, true, Property::isDiscovering);
    assign(isSilentDiscovery_, silent, Property::isSilentDiscovery);
    if (!silent) assign(discoveryError_, std::optional<std::string>{}, Property::discoveryError);

    const auto targets = discoveryTargets;
    const auto duration = std::chrono::duration_cast<ProbeDiscovery::Duration>(discoveryDuration);
    const auto port = probePort;
    const std::optional<std::uint32_t> index =
        targets ? std::nullopt : std::optional<std::uint32_t>(context->interfaceIndex);
    jobs_->run([this, ctx = *context, targets, duration, port, index, since, stop = stop_.get_token(), done]() mutable {
        std::vector<DiscoveredProbe> found;
        std::exception_ptr error;
        try {
            found = targets ? ProbeDiscovery::discover(*targets, std::nullopt, duration, port, stop)
                            : ProbeDiscovery::discover(ctx, duration, port, stop);
        } catch (...) {
            error = std::current_exception();
        }
        post([found = std::move(found), error, index, since, done = std::move(done)](LANSpeedModel& self) mutable {
            self.assign(self.isDiscovering_, false, Property::isDiscovering);
            self.assign(self.isSilentDiscovery_, false, Property::isSilentDiscovery);
            self.assign(self.lastDiscovery_, std::optional<Date>(self.now()), Property::lastDiscovery);
            self.assign(self.hasDiscovered_, true, Property::hasDiscovered);
            if (error) {
                self.discoveryFailed(error);
                self.searchEnded(since);
                if (done) done();
                return;
            }
            self.assign(self.localNetworkBlocked_, false, Property::localNetworkBlocked);
            self.assign(self.discoveryError_, std::optional<std::string>{}, Property::discoveryError);
            self.applyDiscovery(found, since);
            self.checkProbes(found, index, since, std::move(done));
        });
    });
}

void LANSpeedModel::discoveryFailed(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const LocalNetworkRefused&) {
        assign(localNetworkBlocked_, true, Property::localNetworkBlocked);
        assign(
            discoveryError_,
            std::optional<std::string>(
                "O sistema recusou o envio para a rede local; confira se o firewall deste computador (nftables ou iptables) libera o envio para a rede."),
            Property::discoveryError);
    } catch (const ProbeFailure& f) {
        if (f.kind() == ProbeFailure::Kind::unreachable) {
            // No route or a network down on this interface: nothing was refused.
            assign(discoveryError_, std::optional<std::string>(f.what()), Property::discoveryError);
        } else {
            assign(discoveryError_,
                   std::optional<std::string>("Não foi possível procurar Probes: " + std::string(f.what())),
                   Property::discoveryError);
        }
    } catch (const ProbeCancelled&) {
    } catch (const std::exception& e) {
        assign(discoveryError_,
               std::optional<std::string>("Não foi possível procurar Probes: " + std::string(e.what())),
               Property::discoveryError);
    } catch (...) {
        assign(discoveryError_, std::optional<std::string>("Não foi possível procurar Probes."),
               Property::discoveryError);
    }
}

void LANSpeedModel::applyDiscovery(const std::vector<DiscoveredProbe>& found, std::uint64_t since) {
    assign(hasDiscovered_, true, Property::hasDiscovered);
    const auto previous = selectedProbe();
    auto merged = ProbeSelection::merge(probes_, misses_, found, missesToVanish);
    assign(probes_, std::move(merged.probes), Property::probes);
    misses_ = std::move(merged.misses);
    // A search during our own test finds its probes busy with it.
    for (const OwnRun& run : freeingRuns(since)) freeFromOwnRun(run);

    const auto listed = [&](IPv4Address a) {
        return std::any_of(probes_.begin(), probes_.end(), [&](const DiscoveredProbe& p) { return p.address == a; });
    };
    const auto listedBusy = [&](IPv4Address a) {
        return std::any_of(probes_.begin(), probes_.end(),
                           [&](const DiscoveredProbe& p) { return p.address == a && p.busy; });
    };
    auto details = probeDetails_;
    std::erase_if(details, [&](const auto& e) { return !listed(e.first); });
    assign(probeDetails_, std::move(details), Property::probeDetails);
    auto checks = tcpChecks_;
    std::erase_if(checks, [&](const auto& e) { return !listed(e.first); });
    assign(tcpChecks_, std::move(checks), Property::tcpChecks);
    auto busy = busyMessages_;
    std::erase_if(busy, [&](const auto& e) { return !listedBusy(e.first); });
    assign(busyMessages_, std::move(busy), Property::busyMessages);

    const auto outcome = ProbeSelection::resolve(probes_, previous, rememberedProbe_);
    assign(selectedProbeAddress_, outcome.selection, Property::selectedProbeAddress);
    if (outcome.vanished) assign(vanishedProbe_, outcome.vanished, Property::vanishedProbe);
    if (selectedProbeAddress_ && vanishedProbe_ && vanishedProbe_->address == *selectedProbeAddress_)
        assign(vanishedProbe_, std::optional<DiscoveredProbe>{}, Property::vanishedProbe);

    if (!isRunning_ && targetMode_ != LANTargetMode::discovered) {
        const std::optional<IPv4Address> candidate =
            targetMode_ == LANTargetMode::manualProbe ? manualProbeHost() : preparedHost_;
        if (candidate && listed(*candidate)) {
            assign(selectedProbeAddress_, candidate, Property::selectedProbeAddress);
            assign(targetMode_, LANTargetMode::discovered, Property::targetMode);
            assign(vanishedProbe_, std::optional<DiscoveredProbe>{}, Property::vanishedProbe);
            preparedHost_.reset();
            clearProblems();
        }
    }
}

void LANSpeedModel::checkProbes(const std::vector<DiscoveredProbe>& found, std::optional<std::uint32_t> interfaceIndex,
                                std::uint64_t since, Done done) {
    if (found.empty()) {
        searchEnded(since);
        if (done) done();
        return;
    }
    struct Gather {
        std::mutex mutex;
        std::vector<std::pair<IPv4Address, DetailReply>> replies;
        std::size_t remaining = 0;
    };
    const std::size_t n = std::min(found.size(), maxQueriedProbes);
    auto gather = std::make_shared<Gather>();
    gather->remaining = n;
    auto finish = std::make_shared<Done>(std::move(done));
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = found[i];
        const std::uint16_t port = p.tcpPort == 0 ? probePort : p.tcpPort;
        jobs_->run([this, host = p.address, port, busy = p.busy, interfaceIndex, timeout = env_.queryTimeout,
                    stop = stop_.get_token(), gather, finish, since] {
            auto reply = details(host, port, busy, interfaceIndex, timeout, stop);
            std::lock_guard lock(gather->mutex);
            gather->replies.emplace_back(host, std::move(reply));
            if (--gather->remaining > 0) return;
            post([gather, finish, since](LANSpeedModel& self) {
                self.applyDetails(gather->replies, since);
                self.searchEnded(since);
                if (*finish) (*finish)();
            });
        });
    }
}

LANSpeedModel::DetailReply LANSpeedModel::details(IPv4Address host, std::uint16_t port, bool busy,
                                                  std::optional<std::uint32_t> interfaceIndex, double timeout,
                                                  std::stop_token stop) {
    DetailReply reply;
    try {
        auto result = ProbeSpeedEngine::fetchInfo(host, port, interfaceIndex, timeout, stop);
        reply.info = std::move(result.probe);
        reply.tcpOpen = true;
    } catch (const ProbeFailure& f) {
        using K = ProbeFailure::Kind;
        switch (f.kind()) {
        case K::refused:
        case K::timeout:
        case K::noResponse:
        case K::closed: reply.tcpOpen = false; return reply;
        case K::busy: reply.tcpOpen = true; break;
        default: return reply;
        }
    } catch (...) {
        return reply;
    }
    if (!busy) return reply;
    try {
        auto control = KVTPControl::open(host, port, interfaceIndex, timeout, stop);
        try {
            control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
            const auto message = control->next(timeout, "apresentação", stop);
            if (auto b = message.get<KVTPIncoming::Busy>()) reply.busyMessage = b->message.value_or("");
        } catch (...) {}
        control->close();
    } catch (...) {}
    return reply;
}

void LANSpeedModel::applyDetails(const std::vector<std::pair<IPv4Address, DetailReply>>& replies, std::uint64_t since) {
    const Date at = now();
    const auto runs = freeingRuns(since);
    auto probes = probes_;
    auto details = probeDetails_;
    auto busy = busyMessages_;
    auto checks = tcpChecks_;
    for (const auto& [address, reply] : replies) {
        const auto listed = std::find_if(probes.begin(), probes.end(),
                                         [&wanted = address](const DiscoveredProbe& p) { return p.address == wanted; });
        if (listed == probes.end()) continue;
        if (reply.info) details.insert_or_assign(address, *reply.info);
        if (reply.busyMessage) {
            bool ours = false, named = false;
            for (const OwnRun& run : runs) {
                if (std::find(run.probes.begin(), run.probes.end(), address) == run.probes.end()) continue;
                ours = true;
                named = named || ProbeSelection::busyWithOneOf(reply.busyMessage, run.clients);
            }
            if (!ours) {
                busy.insert_or_assign(address, *reply.busyMessage);
            } else if (!named) {
                // Taken for our own test at the discovery, it names another client.
                listed->busy = true;
                busy.insert_or_assign(address, *reply.busyMessage);
            }
        }
        if (reply.tcpOpen)
            checks.insert_or_assign(address, TCPCheck{*reply.tcpOpen, at});
        else
            checks.erase(address);
    }
    assign(probes_, std::move(probes), Property::probes);
    assign(probeDetails_, std::move(details), Property::probeDetails);
    assign(busyMessages_, std::move(busy), Property::busyMessages);
    assign(tcpChecks_, std::move(checks), Property::tcpChecks);
}

std::chrono::seconds LANSpeedModel::nextRefreshInterval() const {
    return probes_.empty() || !tcpBlockedProbes().empty() ? fastRefreshInterval : refreshInterval;
}

std::set<IPv4Address> LANSpeedModel::tcpBlockedProbes() const {
    const Date current = now();
    std::set<IPv4Address> out;
    for (const auto& [address, check] : tcpChecks_)
        if (!check.open && current - check.at <= std::chrono::duration<double>(checkValidity)) out.insert(address);
    return out;
}

std::optional<DiscoveredProbe> LANSpeedModel::selectedProbe() const {
    if (!selectedProbeAddress_) return std::nullopt;
    for (const auto& p : probes_)
        if (p.address == *selectedProbeAddress_) return p;
    return std::nullopt;
}

std::optional<DiscoveredProbe> LANSpeedModel::origin(const std::optional<IPv4Address>& destination) const {
    if (!originAddress_ || (destination && *destination == *originAddress_)) return std::nullopt;
    for (const auto& p : probes_)
        if (p.address == *originAddress_) return p;
    return std::nullopt;
}

SpeedTestResult::ProbeInfo LANSpeedModel::info(const DiscoveredProbe& probe) const {
    SpeedTestResult::ProbeInfo base;
    if (auto d = probeDetails_.find(probe.address); d != probeDetails_.end()) base = d->second;
    if (!base.name) base.name = probe.name;
    if (!base.version) base.version = probe.version;
    if (!base.os) base.os = probe.os;
    base.address = probe.address;
    base.port = probe.tcpPort;
    return base;
}

std::optional<IPv4Address> LANSpeedModel::busyPeer(const DiscoveredProbe& probe) const {
    const auto m = busyMessages_.find(probe.address);
    if (m == busyMessages_.end()) return std::nullopt;
    return ProbeSelection::busyPeer(m->second);
}

bool LANSpeedModel::canBeOrigin(const DiscoveredProbe& probe) {
    return probe.features && std::find(probe.features->begin(), probe.features->end(), "peer") != probe.features->end();
}

void LANSpeedModel::selectOrigin(const std::optional<DiscoveredProbe>& probe) {
    if (isRunning_) return;
    assign(originAddress_, probe ? std::optional<IPv4Address>(probe->address) : std::nullopt, Property::originAddress);
}

void LANSpeedModel::selectProbe(const DiscoveredProbe& probe) {
    if (probe.busy && selectedProbeAddress_ != probe.address) return;
    if (originAddress_ == probe.address) assign(originAddress_, std::optional<IPv4Address>{}, Property::originAddress);
    assign(selectedProbeAddress_, std::optional<IPv4Address>(probe.address), Property::selectedProbeAddress);
    assign(vanishedProbe_, std::optional<DiscoveredProbe>{}, Property::vanishedProbe);
    if (targetMode_ != LANTargetMode::discovered) assign(targetMode_, LANTargetMode::discovered, Property::targetMode);
    clearProblems();
    assign(errorMessage_, std::optional<std::string>{}, Property::errorMessage);
    rememberChoice(probe);
}

void LANSpeedModel::rememberChoice(const DiscoveredProbe& probe) {
    ProbeChoice choice{probe.address, probe.name};
    assign(rememberedProbe_, std::optional<ProbeChoice>(choice), Property::rememberedProbe);
    try {
        defaults_.setData(lastProbeKey, nlohmann::json(choice).dump());
    } catch (...) {
        // A name that is not UTF-8 cannot be encoded: nothing is stored.
    }
}

void LANSpeedModel::setTargetMode(LANTargetMode mode, bool byUser) {
    if (byUser) preparedHost_.reset();
    if (mode == targetMode_) return;
    assign(targetMode_, mode, Property::targetMode);
    clearProblems();
    assign(errorMessage_, std::optional<std::string>{}, Property::errorMessage);
}

}  // namespace kestrava
