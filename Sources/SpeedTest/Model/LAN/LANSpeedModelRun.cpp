// The run of one LAN test: why it cannot start, the start, the finish, and
// the recent targets.
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

#include "Base/TextTrim.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestEngine.hpp"
#include "SpeedTest/Model/LAN/ProbeSelection.hpp"
#include "SpeedTest/Model/Live/SpeedErrorText.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace kestrava {

namespace {

// The probe itself turned the test away as busy with another one.
bool turnedAwayBusy(const SpeedTestOutcome& outcome) {
    if (!outcome.error) return false;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ProbeProblem& problem) {
        return problem.kind() == ProbeProblem::Kind::busy;
    } catch (...) {}
    return false;
}

bool sameRecent(const LANTarget& a, const LANTarget& b) {
    const bool probe = a.isProbe.value_or(false);
    if (a.host != b.host || probe != b.isProbe.value_or(false)) return false;
    return probe || a.port == b.port;
}

}  // namespace

void LANSpeedModel::clearProblems() {
    assign(problem_, std::optional<OpenSpeedTestProblem>{}, Property::problem);
    assign(probeProblem_, std::optional<ProbeProblem>{}, Property::probeProblem);
}

std::optional<std::string> LANSpeedModel::startIssue(const std::optional<NetworkContext>& context) const {
    if (!context) return std::string("Escolha uma interface de rede conectada.");
    switch (targetMode_) {
    case LANTargetMode::manualProbe:
        if (trimAsciiSpace(manualProbeText_).empty()) return std::string("Digite o IP do Probe no Avançado.");
        if (!manualProbeHost()) return std::string("IP inválido. Use o formato 10.0.0.21.");
        return std::nullopt;
    case LANTargetMode::openSpeedTest:
        if (!target(context->subnet)) return inputIssue(context).value_or("Digite o IP do servidor OpenSpeedTest.");
        return std::nullopt;
    case LANTargetMode::discovered: break;
    }
    if (probes_.empty())
        return std::string(hasDiscovered_ && !isDiscovering_
                               ? "Nenhum Kestrava Probe nesta rede: prepare um PC (veja abaixo) ou use o Avançado."
                               : "Procurando Kestrava Probe na rede…");
    const auto selected = selectedProbe();
    if (!selected) return std::string("Escolha o Probe de destino na lista.");
    if (selected->busy) {
        std::string text = selected->displayName() + " está ocupado testando";
        if (auto peer = busyPeer(*selected)) text += " com " + peer->description();
        return text + "; espere terminar ou escolha outro.";
    }
    if (const auto o = origin(selectedProbeAddress_)) {
        if (!canBeOrigin(*o))
            return o->displayName() + " é o Kestrava Probe " + o->version.value_or("antigo") +
                   ": para medir a partir dele, atualize para a 1.3.0.";
        if (o->busy) return "A origem " + o->displayName() + " está ocupada; espere terminar ou escolha outra.";
    }
    return std::nullopt;
}

std::optional<std::string> LANSpeedModel::targetSummary() const {
    switch (targetMode_) {
    case LANTargetMode::discovered: {
        const auto p = selectedProbe();
        if (!p) return std::nullopt;
        return p->displayName() + " (" + p->address.description() + ")";
    }
    case LANTargetMode::manualProbe: {
        const auto host = manualProbeHost();
        if (!host) return std::nullopt;
        if (const auto d = manualDetectedProbe(); d && d->info.name)
            return *d->info.name + " (" + host->description() + ")";
        return host->description();
    }
    case LANTargetMode::openSpeedTest: return std::nullopt;
    }
    return std::nullopt;
}

void LANSpeedModel::start(const NetworkContext& context) {
    if (isRunning_) return;
    if (auto issue = startIssue(context)) {
        setErrorMessage(std::move(issue));
        return;
    }
    const LANTargetMode mode = targetMode_;
    SpeedTestRunner::Engine engine;
    IPv4Address host;
    std::optional<LANTarget> ostTarget;
    std::optional<ProbeSpeedEngine::Origin> origin;
    if (mode == LANTargetMode::openSpeedTest) {
        ostTarget = target(context.subnet);
        if (!ostTarget) return;
        host = ostTarget->host;
        OpenSpeedTestEngine::Configuration c;
        c.duration = durationSeconds_;
        c.connections = connectionCount_;
        c.stagger = 0.3;
        c.uploadBodyBytes = 31'457'280;
        c.pingSamples = 10;
        c.pingTimeout = 5;
        c.interval = std::chrono::milliseconds(100);
        c.probeConnections = 2;
        c.probeInterval = 0.25;
        c.measureLoss = true;
        auto ost = std::make_shared<OpenSpeedTestEngine>(context, *ostTarget, c, routeOverride);
        engine = [ost](const SpeedEventSink& events, std::stop_token stop) { return ost->run(events, stop); };
    } else {
        std::uint16_t port = probePort;
        std::optional<std::string> name;
        if (mode == LANTargetMode::discovered) {
            const auto p = selectedProbe();
            if (!p) return;
            host = p->address;
            if (p->tcpPort != 0) port = p->tcpPort;
            name = p->name;
            if (const auto o = this->origin(selectedProbeAddress_))
                origin =
                    ProbeSpeedEngine::Origin{o->address, o->tcpPort == 0 ? probePort : o->tcpPort, o->displayName()};
        } else {
            const auto manual = manualProbeHost();
            if (!manual) return;
            host = *manual;
            if (const auto d = manualDetectedProbe(); d && d->info.name)
                name = d->info.name;
            else if (const auto b = manualBlockedProbe(); b && b->info.name)
                name = b->info.name;
            else
                name = targetName_;
        }
        auto c = ProbeSpeedEngine::Configuration::lanTest(durationSeconds_, connectionCount_, udpSettings(), port);
        c.idleEchoes = probeEchoes;
        auto probe = std::make_shared<ProbeSpeedEngine>(context, host, name, c, origin);
        engine = [probe](const SpeedEventSink& events, std::stop_token stop) { return probe->run(events, stop); };
    }

    if (!ostTarget) {
        std::vector<IPv4Address> probes{host};
        std::set<IPv4Address> clients;
        if (const auto local = context.localAddress()) clients.insert(*local);
        if (origin) {
            probes.push_back(origin->host);
            clients.insert(origin->host);
        }
        lanRun_ = beginOwnRun(true, std::move(probes), std::move(clients));
    }
    assign(activeServer_, std::optional<LANServerKind>(ostTarget ? LANServerKind::openSpeedTest : LANServerKind::probe),
           Property::activeServer);
    assign(isRunning_, true, Property::isRunning);
    setErrorMessage(std::nullopt);
    clearProblems();
    assign(wasCancelled_, false, Property::wasCancelled);
    live_ = LiveSpeedState();
    live_.phase = SpeedPhase::connecting;
    if (origin) live_.originName = origin->name;
    notify(Property::live);

    const std::weak_ptr<Alive> alive = alive_;
    runner_->start(
        std::move(engine),
        [alive, self = this](const SpeedEvent& event) {
            if (!alive.lock()) return;
            self->live_.apply(event);
            self->notify(Property::live);
        },
        [alive, self = this, mode, host, ostTarget](SpeedTestOutcome outcome) {
            if (alive.lock()) self->finish(std::move(outcome), mode, host, ostTarget);
        });
}

void LANSpeedModel::finish(SpeedTestOutcome outcome, LANTargetMode mode, IPv4Address host,
                           std::optional<LANTarget> ostTarget) {
    endOwnRun(std::exchange(lanRun_, 0), turnedAwayBusy(outcome));
    assign(isRunning_, false, Property::isRunning);
    const auto rememberProbe = [&](const std::optional<std::string>& name) {
        remember(LANTarget(host, probePort, std::nullopt, name, true));
    };
    const auto clearPhase = [&] {
        live_.phase.reset();
        notify(Property::live);
    };
    if (outcome.result) {
        const SpeedTestResult& r = *outcome.result;
        assign(lastResult_, std::optional<SpeedTestResult>(r), Property::lastResult);
        assign(lastResultIsFromHistory_, false, Property::lastResultIsFromHistory);
        history_.add(r);
        if (!r.probe) {
            if (ostTarget) {
                assign(activeServer_, std::optional<LANServerKind>(LANServerKind::openSpeedTest),
                       Property::activeServer);
                remember(*ostTarget);
            }
            return;
        }
        const auto p = *r.probe;
        assign(activeServer_, std::optional<LANServerKind>(LANServerKind::probe), Property::activeServer);
        const auto listed =
            std::find_if(probes_.begin(), probes_.end(), [&](const DiscoveredProbe& d) { return d.address == host; });
        if (mode == LANTargetMode::discovered && listed != probes_.end()) {
            rememberChoice(*listed);
            auto details = probeDetails_;
            details.insert_or_assign(host, p);
            assign(probeDetails_, std::move(details), Property::probeDetails);
            auto checks = tcpChecks_;
            checks.insert_or_assign(host, TCPCheck{true, now()});
            assign(tcpChecks_, std::move(checks), Property::tcpChecks);
        } else {
            setDetection(LANServerDetection::probe(host, p, false));
        }
        rememberProbe(p.name);
        return;
    }
    if (outcome.isCancellation()) {
        assign(wasCancelled_, true, Property::wasCancelled);
        return clearPhase();
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const OpenSpeedTestProblem& problem) {
        if (problem.kind == OpenSpeedTestProblem::Kind::unreachable)
            assign(localNetworkBlocked_, true, Property::localNetworkBlocked);
        assign(problem_, std::optional<OpenSpeedTestProblem>(problem), Property::problem);
        return clearPhase();
    } catch (const ProbeProblem& problem) {
        assign(probeProblem_, std::optional<ProbeProblem>(problem), Property::probeProblem);
        if (problem.kind() == ProbeProblem::Kind::unreachable)
            assign(localNetworkBlocked_, true, Property::localNetworkBlocked);
        if (problem.kind() == ProbeProblem::Kind::tcpBlocked) {
            if (mode != LANTargetMode::discovered) {
                SpeedTestResult::ProbeInfo info;
                if (detection_.kind == LANServerDetection::Kind::blocked && detection_.address == host &&
                    detection_.info) {
                    info = *detection_.info;
                } else {
                    info.name = targetName_;
                    info.address = host;
                    info.port = probePort;
                }
                setDetection(LANServerDetection::blocked(host, info, BlockedPort::tcp));
            } else {
                auto checks = tcpChecks_;
                checks.insert_or_assign(host, TCPCheck{false, now()});
                assign(tcpChecks_, std::move(checks), Property::tcpChecks);
            }
        }
        return clearPhase();
    } catch (...) {}
    setErrorMessage(SpeedErrorText::message(outcome.error));
    if (!live_.probe) {
        if (ostTarget) remember(*ostTarget);
    } else {
        rememberProbe(live_.probe->name);
    }
}

void LANSpeedModel::remember(const LANTarget& target) {
    auto list = recentTargets_;
    std::erase_if(list, [&](const LANTarget& t) { return sameRecent(t, target); });
    list.insert(list.begin(), target);
    if (list.size() > maxRecentTargets) list.resize(maxRecentTargets);
    assign(recentTargets_, std::move(list), Property::recentTargets);
    saveRecent();
}

void LANSpeedModel::forget(const LANTarget& target) {
    auto list = recentTargets_;
    std::erase_if(list, [&](const LANTarget& t) { return t.id() == target.id(); });
    assign(recentTargets_, std::move(list), Property::recentTargets);
    saveRecent();
}

void LANSpeedModel::saveRecent() {
    try {
        defaults_.setData(recentTargetsKey, nlohmann::json(recentTargets_).dump());
    } catch (...) {
        // A name that is not UTF-8 cannot be encoded: the stored list stays.
    }
}

}  // namespace kestrava
