#include <cmath>

#include "LanCore/Address/MACAddress.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathSlope.hpp"
#include "SpeedTest/Map/PathMapper/PathMapPause.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

std::optional<std::uint64_t> PathMapper::peerEcho(KVTPControl& control, std::uint32_t seq, int size,
                                                  std::stop_token stop, double timeout) {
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
            std::move(stop));
        if (auto* r = reply.get<KVTPIncoming::PeerEchoReply>()) return r->rttNs;
    } catch (...) {}
    return std::nullopt;
}

std::optional<PathMap::Latency> PathMapper::peerEchoSeries(KVTPControl& control, std::stop_token stop,
                                                           const Timing& timing) {
    std::vector<std::optional<double>> rtts;
    for (int seq = 0; seq < timing.echoes && !stop.stop_requested(); ++seq) {
        const auto rtt = peerEcho(control, static_cast<std::uint32_t>(seq), 64, stop, timing.peerEchoTimeout);
        rtts.push_back(rtt ? std::optional(static_cast<double>(*rtt) / 1'000'000.0) : std::nullopt);
        PathMapPause::sleep(timing.echoPause, stop);
    }
    return PathMap::Latency::make(rtts);
}

PathMapper::Samples PathMapper::peerSizeSweep(KVTPControl& control, std::stop_token stop, const Timing& timing) {
    Samples samples;
    std::uint32_t seq = firstPeerSweepSeq;
    for (int round = 1; round <= timing.sweepRounds && !stop.stop_requested(); ++round) {
        for (int size : shuffledSizes())
            if (const auto rtt = peerEcho(control, seq++, size, stop, timing.peerEchoTimeout))
                samples[size].push_back(*rtt);
        if (round == 3 && !samples.contains(sweepSizes.back())) return {};
    }
    return samples;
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
                            const speedresult::ProbeInfo& target, std::uint16_t, std::stop_token stop,
                            const Timing& timing, const PathMapEnvironment::Progress& progress) {
    if (!target.address) throw ProbeFailure::noResponse("endereço do destino");
    const auto tell = [&](const std::string& text) {
        if (progress) progress(text);
    };
    PathMapInputs inputs;
    inputs.context = originContext(origin);
    const auto longest = std::chrono::ceil<std::chrono::seconds>(
        timing.echoes * (durationFromSeconds(timing.peerEchoTimeout) + timing.echoPause));
    tell("Mapeando: ecos da origem ao destino (até " + std::to_string(longest.count()) + " s)…");
    inputs.toProbe = peerEchoSeries(control, stop, timing);
    if (stop.stop_requested()) throw ProbeCancelled();
    if (inputs.context.kind != InterfaceKind::wifi && PathMapDerived::inSubnet(inputs.context, *target.address) &&
        target.supportsLargeEcho() && inputs.toProbe) {
        tell("Mapeando: pacotes de vários tamanhos da origem ao destino, para estimar os switches…");
        const Samples samples = peerSizeSweep(control, stop, timing);
        if (stop.stop_requested()) throw ProbeCancelled();
        const auto facing = target.facingInterface();
        inputs.wired =
            PathSlope::estimate(samples, origin.interfaces.empty() ? std::nullopt : origin.interfaces.front().linkMbps,
                                facing ? facing->linkMbps : std::nullopt);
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
        PathMap map = mapPeer(control, originInfo, targetInfo, targetPort, stop, timing, progress);
        control.close();
        return map;
    } catch (...) {
        control.close();
        throw;
    }
}

}  // namespace kestrava
