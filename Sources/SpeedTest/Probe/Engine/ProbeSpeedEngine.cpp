#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"

#include <algorithm>
#include <set>

#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Probe/Discovery/ProbeDiscovery.hpp"
#include "SpeedTest/Probe/Engine/ProbeEngineSupport.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

using namespace probeengine;

namespace {

std::string addressText(IPv4Address host, std::uint16_t port) {
    return host.description() + ":" + std::to_string(port);
}

bool isFailureOf(const std::exception_ptr& error, std::initializer_list<ProbeFailure::Kind> kinds) {
    try {
        std::rethrow_exception(error);
    } catch (const ProbeFailure& failure) {
        return std::find(kinds.begin(), kinds.end(), failure.kind()) != kinds.end();
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "erro desconhecido";
    }
}

std::optional<std::string> blockedText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProbeFailure& failure) {
        if (failure.kind() == ProbeFailure::Kind::udpBlocked) return failure.text().value_or("");
    } catch (...) {}
    return std::nullopt;
}

// Echoes without an answer yet that may still get one.
std::size_t pendingEchoes(const EchoProber& echo) {
    const UptimeInstant now = UptimeClock::now();
    std::size_t pending = 0;
    for (const auto& probe : echo.state().probes)
        if (!probe.rttMs && now - std::min(now, probe.sentAt) < EchoProber::maxRTT) ++pending;
    return pending;
}

}  // namespace

bool ProbeSpeedEngine::mayBeBlocked(const std::exception_ptr& error) {
    using K = ProbeFailure::Kind;
    return isFailureOf(error, {K::refused, K::timeout, K::noResponse, K::closed});
}

std::string ProbeSpeedEngine::targetAddressText() const { return addressText(host_, configuration_.port); }

std::optional<std::uint32_t> ProbeSpeedEngine::boundIndex() const {
    if (!configuration_.bindToInterface) return std::nullopt;
    return context_.interfaceIndex;
}

SpeedTestResult ProbeSpeedEngine::session(const std::shared_ptr<KVTPControl>& control, UptimeInstant testStart,
                                          SpeedTestResult::Date date, std::optional<std::int64_t> mtu,
                                          const std::optional<PeerLink>& peer, const SpeedEventSink& events,
                                          std::stop_token stop) const {
    const auto& c = configuration_;
    const std::string near = peer ? "origem" : "computador";
    const std::string far = peer ? "destino" : "Probe";

    control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    const auto welcome =
        awaitMessage<KVTPIncoming::Welcome>(*control, c.messageTimeout, "apresentação (welcome)", stop);
    // The welcome describes the probe as it sees itself; the record also keeps
    // where this client reached it, as the info query does.
    SpeedTestResult::ProbeInfo probe = welcome.probe;
    probe.address = host_;
    probe.port = c.port;

    SpeedTestResult::LANInfo lan{host_, c.port, false,
                                 std::string("Kestrava Probe") + (probe.version ? " " + *probe.version : "")};
    events.yield(SpeedEvent::probeInfo(probe));
    events.yield(SpeedEvent::lanInfo(lan));

    SpeedTestResult::InterfaceInfo interface =
        peer ? SpeedTestResult::originInterfaceInfo(peer->origin, peer->ready.local)
             : SpeedTestResult::InterfaceInfo(context_.interfaceName, context_.displayName, context_.kind,
                                              context_.localAddress(), context_.linkSpeedBitsPerSecond, mtu);
    SpeedTestResult result(Uuid::random(), date, SpeedTestKind::lan, interface, std::nullopt, std::nullopt,
                           std::nullopt, {}, std::nullopt, lan, std::nullopt, 0, {}, probe);
    if (peer) {
        result.origin = peer->origin;
        result.originInterface = peer->ready.local;
    }
    std::vector<std::string> warnings;
    auto warn = [&](std::string text) {
        warnings.push_back(text);
        events.yield(SpeedEvent::warning(std::move(text)));
    };

    events.yield(SpeedEvent::phase(SpeedPhase::latency));
    events.yield(SpeedEvent::status("Medindo a latência por eco UDP…"));

    std::shared_ptr<EchoProber> echo;
    std::unique_ptr<EchoProber::Periodic> loaded;
    bool idleMeasured = false;
    auto stopLoaded = [&] {
        if (loaded) loaded->cancel();
        loaded.reset();
    };
    try {
        try {
            echo = peer ? EchoProber::relayed(control, host_, c.port, 64)
                        : EchoProber::direct(host_, c.port, boundIndex());
        } catch (const ProbeFailure& failure) {
            warn("O eco UDP não pôde ser aberto (" + failure.errorDescription() +
                 "); a latência sob carga não foi medida.");
        }
        if (echo) {
            echo->start();
            for (std::int64_t i = 0; i < c.idleEchoes; ++i) {
                throwIfStopped(stop);
                echo->sendOne();
                sleepTick(c.idleEchoInterval, stop);
            }
            const UptimeInstant lateDeadline = UptimeClock::now() + std::chrono::milliseconds(500);
            while (pendingEchoes(*echo) > 0 && UptimeClock::now() < lateDeadline)
                sleepTick(std::chrono::milliseconds(10), stop);
            auto idle = echo->idleLatency(addressText(host_, c.port) + " (eco UDP)");
            if (idle) {
                result.idle = idle;
                events.yield(SpeedEvent::idleLatency(*idle));
                echo->setPhase(EchoProber::Phase::download);
                loaded = echo->periodic(c.loadedEchoInterval);
                idleMeasured = true;
            } else {
                const auto advice = ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::udp, probe.os, c.port);
                const std::string tail = " Sem o UDP, a latência sob carga e o teste UDP não foram medidos.";
                warnings.push_back(advice.title + ": " + advice.message + tail);
                events.yield(SpeedEvent::diagnosis(ProbeDiagnosis{advice.title, advice.message + tail}));
                echo->setPhase(EchoProber::Phase::download);
            }
        }
        const std::shared_ptr<EchoProber> phaseEcho = idleMeasured ? echo : nullptr;

        events.yield(SpeedEvent::phase(SpeedPhase::download));
        events.yield(SpeedEvent::status("Medindo o download (" + far + " → " + near + ")…"));
        result.download =
            tcpPhase(SpeedDirection::download, control, welcome.session, phaseEcho, testStart, events, stop);
        events.yield(SpeedEvent::transfer(SpeedDirection::download, *result.download));
        if (echo) echo->setPhase(EchoProber::Phase::upload);

        events.yield(SpeedEvent::phase(SpeedPhase::upload));
        events.yield(SpeedEvent::status("Medindo o upload (" + near + " → " + far + ")…"));
        try {
            result.upload =
                tcpPhase(SpeedDirection::upload, control, welcome.session, phaseEcho, testStart, events, stop);
            events.yield(SpeedEvent::transfer(SpeedDirection::upload, *result.upload));
        } catch (...) {
            const auto error = std::current_exception();
            if (isCancellation(error)) throw;
            warn("Upload não medido: " + describe(error));
        }
        stopLoaded();

        if (c.udp && idleMeasured) {
            const auto& udp = *c.udp;
            const std::string speed = Fmt::speed(udp.rateMbps);
            std::set<std::string> diagnosed;
            auto failed = [&](const std::string& words) {
                const auto error = std::current_exception();
                if (isCancellation(error)) std::rethrow_exception(error);
                if (auto text = blockedText(error)) {
                    warnings.push_back("UDP " + words + " não medido: " + *text);
                    if (diagnosed.insert(*text).second) {
                        const auto advice =
                            ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::udp, probe.os, c.port);
                        events.yield(SpeedEvent::diagnosis(ProbeDiagnosis{advice.title, advice.message}));
                    }
                } else {
                    warn("UDP " + words + " não medido: " + describe(error));
                }
            };
            events.yield(SpeedEvent::phase(SpeedPhase::udp));
            events.yield(SpeedEvent::status("Teste UDP " + near + " → " + far + " a " + speed + "…"));
            try {
                result.udpUpload = udpUpload(udp, control, welcome.session, probe.os, events, stop);
                events.yield(SpeedEvent::udpResult(*result.udpUpload));
            } catch (...) {
                failed(near + " → " + far);
            }
            events.yield(SpeedEvent::status("Teste UDP " + far + " → " + near + " a " + speed + "…"));
            try {
                result.udpDownload = udpDownload(udp, control, welcome.session, probe.os, events, stop);
                events.yield(SpeedEvent::udpResult(*result.udpDownload));
            } catch (...) {
                failed(far + " → " + near);
            }
        }

        if (echo) {
            if (idleMeasured) {
                const UptimeInstant deadline = UptimeClock::now() + std::chrono::seconds(1);
                while (pendingEchoes(*echo) > 0 && UptimeClock::now() < deadline)
                    sleepTick(std::chrono::milliseconds(20), stop);
                result.echo = echo->networkLatency();
            }
            echo->close();
        }
    } catch (...) {
        stopLoaded();
        if (echo) echo->close();
        throw;
    }

    if (auto cpu = result.probeCPUAverage(); cpu && *cpu >= SpeedTestResult::probeCPUWarningPercent)
        warn("A CPU do PC do Probe ficou em " + Fmt::percent(*cpu, 0) +
             " em média: o PC do outro lado pode ser o gargalo.");

    result.durationSeconds = secondsOf(UptimeClock::now() - testStart);
    result.warnings = std::move(warnings);
    events.yield(SpeedEvent::phase(SpeedPhase::done));
    return result;
}

SpeedTestResult ProbeSpeedEngine::run(const SpeedEventSink& events, std::stop_token stop) const {
    const auto& c = configuration_;
    const UptimeInstant testStart = UptimeClock::now();
    const auto date = std::chrono::system_clock::now();
    events.yield(SpeedEvent::phase(SpeedPhase::connecting));
    if (origin_)
        events.yield(SpeedEvent::status("Conectando à origem " + origin_->name.value_or(origin_->host.description()) +
                                        " para medir até " + name_.value_or(host_.description()) + "…"));
    else
        events.yield(SpeedEvent::status("Conectando ao Kestrava Probe em " + host_.description() + "…"));

    std::optional<std::int64_t> mtu;
    for (const auto& interface : InterfaceInventory::snapshot())
        if (interface.bsdName == context_.interfaceName) {
            mtu = interface.mtu;
            break;
        }
    const auto index = boundIndex();
    const std::string target = targetAddressText();

    std::shared_ptr<KVTPControl> control;
    std::optional<PeerLink> peer;
    if (origin_) {
        try {
            auto link =
                KVTPControl::openPeer(origin_->host, origin_->port, index, c.connectTimeout, host_, c.port, stop);
            control = std::move(link.control);
            peer = PeerLink{std::move(link.origin), std::move(link.ready)};
        } catch (...) {
            const auto error = std::current_exception();
            if (isCancellation(error)) throw;
            throw ProbeProblem::from(error, addressText(origin_->host, origin_->port), origin_->name, origin_->port);
        }
    } else {
        try {
            control = KVTPControl::open(host_, c.port, index, c.connectTimeout, stop);
        } catch (...) {
            const auto first = std::current_exception();
            if (isCancellation(first)) throw;
            if (!mayBeBlocked(first)) throw ProbeProblem::from(first, target, name_, c.port);
            // A firewall may drop the TCP port of a probe that is running: ask it by discovery.
            std::optional<DiscoveredProbe> answer;
            try {
                for (auto& found : ProbeDiscovery::discover(
                         {host_}, index, ProbeDiscovery::Duration(blockedDiscoverySeconds), c.port, stop))
                    if (found.address == host_) {
                        answer = std::move(found);
                        break;
                    }
            } catch (...) {
                // Only a cancel leaves as itself; a failed look is no answer.
                if (isCancellation(std::current_exception())) throw;
            }
            if (stop.stop_requested()) throw ProbeCancelled();
            if (!answer) throw ProbeProblem::from(first, target, name_, c.port);
            try {
                control = KVTPControl::open(host_, c.port, index, blockedRetrySeconds, stop);
            } catch (...) {
                const auto second = std::current_exception();
                if (isCancellation(second)) throw;
                if (mayBeBlocked(second)) {
                    const auto advice =
                        ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, answer->os, c.port);
                    throw ProbeProblem(ProbeProblem::Kind::tcpBlocked, advice.title, advice.message);
                }
                throw ProbeProblem::from(second, target, name_, c.port);
            }
        }
    }

    try {
        auto result = session(control, testStart, date, mtu, peer, events, stop);
        control->close();
        return result;
    } catch (...) {
        const auto error = std::current_exception();
        if (isCancellation(error)) control->sendQuietly(KVTPOutgoing::Stop{});
        control->close();
        if (isCancellation(error)) throw;
        using K = ProbeFailure::Kind;
        if (isFailureOf(error, {K::refused, K::timeout, K::unreachable, K::busy, K::incompatible}))
            throw ProbeProblem::from(error, target, name_, c.port);
        throw;
    }
}

}  // namespace kestrava
