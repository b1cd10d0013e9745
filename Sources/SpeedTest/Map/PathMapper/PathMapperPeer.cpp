#include <algorithm>
#include <cmath>
#include <string>

#include "LanCore/Address/MACAddress.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathSlope.hpp"
#include "SpeedTest/Map/PathMapper/PathMapPause.hpp"
#include "SpeedTest/Map/PathMapper/PathMapSweepTally.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

namespace kestrava {

namespace {

// One relayed echo: its round trip, or none for a lost echo; and, when the
// origin no longer relays (its link closed, a send failed, it refused, the
// connection's reader ended, so that no answer can come, or it answers
// nothing at all), how it failed. That ends a series: what follows would
// only be counted as lost.
struct Relayed {
    std::optional<std::uint64_t> rttNs;
    std::optional<ProbeFailure> relayLost;
};

constexpr const char* originAnswer = "resposta da origem (info)";

// A request that ended without an answer: the relay's failure when no answer
// can come any more, nothing when it simply came too late.
std::optional<ProbeFailure> unanswered(KVTPControl& control, const ProbeFailure& failure) {
    if (failure.kind() != ProbeFailure::Kind::noResponse) return failure;
    // An origin that went without a word: its answers had no way in.
    if (control.readerEnded()) return ProbeFailure::closed();
    return std::nullopt;
}

// Whether the origin itself still answers: nothing when it does, else how
// the relay failed. An origin held still keeps its connection open, so a
// lost echo alone cannot tell a frozen origin from a path that loses packets.
std::optional<ProbeFailure> originSilence(KVTPControl& control, std::stop_token stop, double timeout) {
    try {
        (void)control.hub().request(
            timeout, originAnswer, [&] { control.sendRaw(KVTPOutgoing::Info{}); },
            [](const KVTPIncoming& m) { return m.is<KVTPIncoming::Info>(); }, std::move(stop));
        return std::nullopt;
    } catch (const ProbeFailure& failure) {
        if (auto lost = unanswered(control, failure)) return lost;
        return ProbeFailure::noResponse(originAnswer);
    } catch (const ProbeCancelled&) {
        return std::nullopt;
    } catch (...) {
        return ProbeFailure::closed();
    }
}

// originCheck: after a lost echo, how long the origin has to show it still
// answers; none to take the loss as it is.
Relayed relayedEcho(KVTPControl& control, std::uint32_t seq, int size, std::stop_token stop, double timeout,
                    std::optional<double> originCheck = std::nullopt) {
    Relayed echo;
    try {
        const KVTPIncoming reply = control.hub().request(
            timeout, "eco",
            [&] {
                control.sendRaw(KVTPOutgoing::PeerEcho{seq, size});
            },
            [seq](const KVTPIncoming& m) {
                auto* r = m.get<KVTPIncoming::PeerEchoReply>();
                return r && r->seq == seq;
            },
            stop);
        if (auto* r = reply.get<KVTPIncoming::PeerEchoReply>()) echo.rttNs = r->rttNs;
    } catch (const ProbeFailure& failure) {
        echo.relayLost = unanswered(control, failure);
    } catch (const ProbeCancelled&) {
        return {};
    } catch (...) {
        echo.relayLost = ProbeFailure::closed();
    }
    if (!echo.rttNs && !echo.relayLost && originCheck && !stop.stop_requested())
        echo.relayLost = originSilence(control, std::move(stop), *originCheck);
    return echo;
}

std::string upTo(Duration longest) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(longest).count();
    return " (até " + std::to_string(std::max<long long>(seconds, 1)) + " s)";
}

}  // namespace

std::optional<std::uint64_t> PathMapper::peerEcho(KVTPControl& control, std::uint32_t seq, int size,
                                                  std::stop_token stop, double timeout) {
    return relayedEcho(control, seq, size, std::move(stop), timeout).rttNs;
}

std::optional<PathMap::Latency> PathMapper::peerEchoSeries(KVTPControl& control, std::stop_token stop,
                                                           const Timing& timing, std::optional<ProbeFailure>* lost) {
    std::vector<std::optional<double>> rtts;
    for (int seq = 0; seq < timing.echoes && !stop.stop_requested(); ++seq) {
        Relayed echo = relayedEcho(control, static_cast<std::uint32_t>(seq), 64, stop, timing.peerEchoTimeout,
                                   timing.originCheckTimeout);
        // A series the relay cut is no measure of the path, not even in part.
        if (echo.relayLost) {
            if (lost) *lost = std::move(echo.relayLost);
            return std::nullopt;
        }
        rtts.push_back(echo.rttNs ? std::optional(static_cast<double>(*echo.rttNs) / 1'000'000.0) : std::nullopt);
        PathMapPause::sleep(timing.echoPause, stop);
    }
    return PathMap::Latency::make(rtts);
}

PathMapper::Samples PathMapper::peerSizeSweep(KVTPControl& control, std::stop_token stop, const Timing& timing,
                                              std::optional<UptimeInstant> deadline, std::optional<SweepCut>* cut) {
    const UptimeInstant until = deadline.value_or(UptimeClock::now() + timing.budget);
    const Duration wait = durationFromSeconds(timing.peerEchoTimeout);
    PathMapSweepTally tally(timing, static_cast<int>(sweepSizes.size()), sweepSizes.back());
    std::uint32_t seq = firstPeerSweepSeq;
    for (int round = 1; round <= timing.sweepRounds && !tally.ended() && !stop.stop_requested(); ++round) {
        for (int size : shuffledSizes()) {
            if (UptimeClock::now() + wait > until) {
                tally.end(SweepCut::Reason::timeLimit);
                break;
            }
            const Relayed echo =
                relayedEcho(control, seq++, size, stop, timing.peerEchoTimeout, timing.originCheckTimeout);
            if (stop.stop_requested()) break;
            if (echo.relayLost) {
                tally.end(SweepCut::Reason::relayLost);
                break;
            }
            tally.add(size, echo.rttNs);
            if (tally.ended()) break;
        }
        if (!stop.stop_requested()) tally.afterRound(round);
    }
    if (cut && !stop.stop_requested()) *cut = tally.cut;
    return std::move(tally.samples);
}

speedresult::ProbeInfo::NetworkInterface PathMapper::originInterface(
    const std::vector<speedresult::ProbeInfo::NetworkInterface>& listed,
    const speedresult::ProbeInfo::NetworkInterface& local) {
    // Older origins swap the two names in "local"; the welcome's own entry
    // for the same address has them the right way round.
    speedresult::ProbeInfo::NetworkInterface out = local;
    if (!local.ip) return out;
    for (const auto& i : listed)
        if (i.ip == local.ip) {
            if (i.name) out.name = i.name;
            if (i.adapter) out.adapter = i.adapter;
            break;
        }
    return out;
}

NetworkContext PathMapper::originContext(const speedresult::ProbeInfo& origin) {
    using Kind = speedresult::ProbeInfo::NetworkInterface::Kind;
    NetworkContext c;
    c.interfaceName = "rede";
    c.displayName = "rede";
    if (origin.interfaces.empty()) return c;
    const auto& i = origin.interfaces.front();
    c.interfaceName = i.name.value_or("rede");
    c.displayName = i.adapter ? *i.adapter : c.interfaceName;
    c.kind = i.kind == Kind::ethernet ? InterfaceKind::ethernet
             : i.kind == Kind::wifi   ? InterfaceKind::wifi
                                      : InterfaceKind::other;
    if (const auto address = i.ipv4()) c.subnet = IPv4Subnet(*address, i.prefix.value_or(24));
    if (i.mac) c.macAddress = MACAddress::parse(*i.mac);
    // The speed only when it fits the 64-bit count.
    c.linkSpeedBitsPerSecond = PathMapDerived::linkBits(i.linkMbps);
    return c;
}

PathMap PathMapper::mapPeer(KVTPControl& control, const speedresult::ProbeInfo& origin,
                            const speedresult::ProbeInfo& target, std::uint16_t targetPort, std::stop_token stop,
                            const Timing& timing, const PathMapEnvironment::Progress& progress) {
    return measurePeer(control, origin, target, targetPort, std::move(stop), timing, progress,
                       UptimeClock::now() + timing.budget);
}

PathMap PathMapper::measurePeer(KVTPControl& control, const speedresult::ProbeInfo& origin,
                                const speedresult::ProbeInfo& target, std::uint16_t, std::stop_token stop,
                                const Timing& timing, const PathMapEnvironment::Progress& progress,
                                UptimeInstant deadline) {
    if (!target.address) throw ProbeFailure::noResponse("endereço do destino");
    const auto tell = [&](const std::string& text) {
        if (progress) progress(text);
    };
    PathMapInputs inputs;
    inputs.context = originContext(origin);
    const Duration wait = durationFromSeconds(timing.peerEchoTimeout);
    tell("Mapeando: ecos da origem ao destino" + upTo(timing.echoes * (wait + timing.echoPause)) + "…");
    std::optional<ProbeFailure> lost;
    inputs.toProbe = peerEchoSeries(control, stop, timing, &lost);
    if (stop.stop_requested()) throw ProbeCancelled();
    if (lost) throw *lost;
    if (inputs.context.kind != InterfaceKind::wifi && PathMapDerived::inSubnet(inputs.context, *target.address) &&
        target.supportsLargeEcho() && inputs.toProbe) {
        const Duration left = std::max<Duration>(deadline - UptimeClock::now(), Duration::zero());
        const Duration longest = timing.sweepRounds * static_cast<int>(sweepSizes.size()) * wait;
        tell("Mapeando: pacotes de vários tamanhos da origem ao destino, para estimar os switches" +
             upTo(std::min(left, longest)) + "…");
        std::optional<SweepCut> cut;
        const Samples samples = peerSizeSweep(control, stop, timing, deadline, &cut);
        if (stop.stop_requested()) throw ProbeCancelled();
        const auto facing = target.facingInterface();
        inputs.wired =
            PathSlope::estimate(samples, origin.interfaces.empty() ? std::nullopt : origin.interfaces.front().linkMbps,
                                facing ? facing->linkMbps : std::nullopt);
        if (cut) cutShort(inputs, *cut);
    }
    inputs.computerName = origin.displayName();
    inputs.probe = target;
    inputs.probeAddress = *target.address;
    inputs.fromOrigin = true;
    return PathMapBuilder::build(inputs, std::chrono::system_clock::now());
}

PathMap PathMapper::mapPeer(IPv4Address origin, std::uint16_t originPort, IPv4Address target, std::uint16_t targetPort,
                            std::optional<std::uint32_t> interfaceIndex, std::stop_token stop, const Timing& timing,
                            const PathMapEnvironment::Progress& progress) {
    const UptimeInstant deadline = UptimeClock::now() + timing.budget;
    if (progress) progress("Mapeando: conectando à origem e ao destino…");
    // Connected, introduced to the origin and relaying, or closed and thrown.
    KVTPControl::Peer peer = KVTPControl::openPeer(origin, originPort, interfaceIndex, 4, target, targetPort, stop);
    KVTPControl& control = *peer.control;
    try {
        control.send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        speedresult::ProbeInfo targetInfo = control.expect(
            5, "apresentação do destino (welcome)",
            [](const KVTPIncoming& m) -> std::optional<speedresult::ProbeInfo> {
                if (auto* w = m.get<KVTPIncoming::Welcome>()) return w->probe;
                return std::nullopt;
            },
            stop);
        targetInfo.address = target;
        targetInfo.port = targetPort;
        speedresult::ProbeInfo originInfo = peer.origin;
        if (peer.ready.local) originInfo.interfaces = {originInterface(peer.origin.interfaces, *peer.ready.local)};
        PathMap map = measurePeer(control, originInfo, targetInfo, targetPort, stop, timing, progress, deadline);
        control.close();
        return map;
    } catch (...) {
        control.close();
        throw;
    }
}

}  // namespace kestrava
