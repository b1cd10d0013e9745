#include "SpeedTest/Map/PathMapper/PathMapper.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <random>
#include <sys/socket.h>

#include "LanCore/ICMP/ICMPEngine.hpp"
#include "LanCore/Sockets/SocketError.hpp"
#include "Platform/SocketCalls.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapBuilder.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapDerived.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathSlope.hpp"
#include "SpeedTest/Map/PathMapper/PathMapArrival.hpp"
#include "SpeedTest/Map/PathMapper/PathMapPause.hpp"
#include "SpeedTest/Map/PathMapper/PathMapSweepTally.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

namespace {

constexpr std::size_t echoSize = 64;
constexpr std::size_t receiveBufferSize = 2048;

std::optional<std::uint32_t> boundIndex(std::optional<std::uint32_t> index) {
    if (index && *index == 0) return std::nullopt;
    return index;
}

// An engine, or nothing when the system refuses ICMP; the log and access say
// why.
std::unique_ptr<ICMPEngine> openICMP(std::optional<std::uint32_t> interfaceIndex, const PathMapEnvironment::Log& log,
                                     PathMapInputs::ICMP* access) {
    const auto tell = [access](PathMapInputs::ICMP value) {
        if (access) *access = value;
    };
    tell(PathMapInputs::ICMP::used);
    try {
        return std::make_unique<ICMPEngine>(boundIndex(interfaceIndex));
    } catch (const SocketError& e) {
        const bool refused = e.operation == "socket ICMP" && (e.code == EACCES || e.code == EPERM);
        tell(refused ? PathMapInputs::ICMP::refused : PathMapInputs::ICMP::unavailable);
        if (log) {
            if (refused)
                log("ICMP recusado: o grupo deste usuário está fora de net.ipv4.ping_group_range; o mapa segue sem "
                    "os pings ao roteador e sem a rota (" +
                    std::string(e.what()) + ").");
            else
                log("ICMP indisponível: " + std::string(e.what()) + ".");
        }
    } catch (const std::exception& e) {
        tell(PathMapInputs::ICMP::unavailable);
        if (log) log("ICMP indisponível: " + std::string(e.what()) + ".");
    }
    return nullptr;
}

std::shared_ptr<DatagramSocket> openEchoSocket(std::optional<std::uint32_t> interfaceIndex,
                                               const PathMapper::Timing& timing) {
    try {
        auto socket = DatagramSocket::open(boundIndex(interfaceIndex));
        setSocketTimeout(socket->fd(), SO_RCVTIMEO, secondsOf(timing.receiveTimeout));
        // Without stamps an answer is timed when it is read.
        (void)PathMapArrival::enable(socket->fd());
        return socket;
    } catch (...) {
        return nullptr;
    }
}

// A reply of any size up to the largest sweep packet: the tag, this
// sequence number and this send time.
bool answers(std::span<const std::uint8_t> datagram, std::uint32_t seq, std::uint64_t sentNs) {
    return datagram.size() >= KVTPEcho::minSize && KVTPEcho::hasTag(datagram, KVTP::echoMagic) &&
           kvtp::BigEndian::uint32(datagram, 4) == seq && kvtp::BigEndian::uint64(datagram, 8) == sentNs;
}

// Whether one received datagram is the answer to this request.
bool isAnswer(const PathMapArrival::Datagram& d, std::span<const std::uint8_t> buffer, IPv4Address host,
              std::uint32_t seq, std::uint64_t sentNs) {
    return d.sender == host && answers(buffer.first(std::min(d.count, buffer.size())), seq, sentNs);
}

// One echo request and its answer within the wait; the round trip in ns.
// Each receive is cut to what is left of the wait, and an answer that
// arrived after the deadline does not count: the wait ends on time, whatever
// else arrives. Arrival is the kernel's receive stamp, so an answer that came
// in time counts even when this thread reads it late.
std::optional<std::uint64_t> exchange(DatagramSocket& socket, std::span<std::uint8_t> buffer, IPv4Address host,
                                      std::uint16_t port, std::uint32_t seq, std::size_t size,
                                      const PathMapper::Timing& timing, std::stop_token stop) {
    const UptimeInstant sentAt = UptimeClock::now();
    const std::uint64_t sentNs = nanosecondsOf(sentAt);
    if (socket.send(KVTPEcho::request(seq, sentNs, size), host, port) != 0) return std::nullopt;
    const UptimeInstant deadline = sentAt + timing.echoWait;
    const auto roundTrip = [&](UptimeInstant at) { return nanosecondsOf(at) - sentNs; };
    PathMapArrival::Datagram d;
    while (!stop.stop_requested()) {
        const UptimeInstant attempt = UptimeClock::now();
        if (attempt >= deadline) break;
        // A zero time-out would block for good: never less than 1 µs.
        const Duration slice = std::max<Duration>(std::min<Duration>(timing.receiveTimeout, deadline - attempt),
                                                  std::chrono::microseconds(1));
        setSocketTimeout(socket.fd(), SO_RCVTIMEO, secondsOf(slice));
        const auto outcome = PathMapArrival::receive(socket.fd(), buffer, true, sentAt, d);
        if (outcome == PathMapArrival::Outcome::received) {
            const UptimeInstant at = d.arrived.value_or(UptimeClock::now());
            // Later datagrams arrived later still.
            if (at > deadline) return std::nullopt;
            if (isAnswer(d, buffer, host, seq, sentNs)) return roundTrip(at);
            continue;
        }
        // A receive that fails at once would spin: wait out its slice first.
        const UptimeInstant now = UptimeClock::now();
        const UptimeInstant retry = std::min(attempt + slice, deadline);
        if (now < retry) PathMapPause::sleep(retry - now, stop);
    }
    if (stop.stop_requested()) return std::nullopt;
    // What reached the socket before the deadline while this thread was kept
    // from reading it; a bounded look, so that a flood cannot hold it here.
    for (int i = 0; i < 64; ++i) {
        if (PathMapArrival::receive(socket.fd(), buffer, false, sentAt, d) != PathMapArrival::Outcome::received) break;
        if (!d.arrived || *d.arrived > deadline) break;
        if (isAnswer(d, buffer, host, seq, sentNs)) return roundTrip(*d.arrived);
    }
    return std::nullopt;
}

void tell(const PathMapEnvironment::Progress& progress, const std::string& text) {
    if (progress) progress(text);
}

// Whole seconds, rounded up: the wait a phase may take at most.
std::string upTo(Duration longest) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(longest).count();
    return " (até " + std::to_string(std::max<long long>(seconds, 1)) + " s)";
}

// When a router on the way rejects the probe's address, the problem names
// that router: one ping shows who answered "unreachable".
std::optional<ProbeFailure> rejectingRouter(IPv4Address probe, std::optional<std::uint32_t> index,
                                            const PathMapTiming& timing, std::stop_token stop) {
    const auto engine = openICMP(index, {}, nullptr);
    if (!engine) return std::nullopt;
    const ICMPOutcome outcome = engine->ping(probe, secondsOf(timing.pingWait), std::nullopt, 56, stop);
    engine->close();
    const auto* rejected = outcome.as<ICMPOutcome::Unreachable>();
    if (!rejected || rejected->from == probe) return std::nullopt;
    const std::string router = rejected->from.description();
    return ProbeFailure::socket(probe.description() + " está inalcançável: o roteador " + router +
                                " respondeu que não há caminho até ele. Confira o IP do Probe e as rotas ou o "
                                "firewall desse roteador.");
}

// The ping series on an engine already open; closes it.
std::optional<PathMap::Latency> pingWith(ICMPEngine& engine, IPv4Address host, const PathMapTiming& timing,
                                         std::stop_token stop) {
    std::vector<std::optional<double>> rtts;
    for (int i = 0; i < timing.pings && !stop.stop_requested(); ++i) {
        const ICMPOutcome outcome = engine.ping(host, secondsOf(timing.pingWait), std::nullopt, 56, stop);
        rtts.push_back(outcome.isReply() ? outcome.rttMs() : std::nullopt);
        PathMapPause::sleep(timing.pingPause, stop);
    }
    engine.close();
    return PathMap::Latency::make(rtts);
}

// The hop trace on an engine already open; closes it.
std::vector<PathHop> traceWith(ICMPEngine& engine, IPv4Address host, const PathMapTiming& timing,
                               std::stop_token stop) {
    std::vector<PathHop> hops;
    int silent = 0;
    for (int ttl = 1; ttl <= timing.maxTTL && !stop.stop_requested(); ++ttl) {
        const ICMPOutcome outcome =
            engine.ping(host, secondsOf(timing.pingWait), static_cast<std::uint8_t>(ttl), 56, stop);
        if (const auto* reply = outcome.as<ICMPOutcome::Reply>()) {
            hops.push_back({reply->from, reply->rttMs});
            break;
        }
        if (const auto* exceeded = outcome.as<ICMPOutcome::TimeExceeded>()) {
            hops.push_back({exceeded->from, exceeded->rttMs});
            silent = 0;
            continue;
        }
        hops.push_back({});
        if (++silent == 3) break;
    }
    engine.close();
    return hops;
}

}  // namespace

Duration PathMapper::longestSweep(const Timing& timing) {
    return timing.sweepRounds * static_cast<int>(sweepSizes.size()) * (timing.echoWait + timing.sweepPause);
}

std::array<int, 6> PathMapper::shuffledSizes() {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::array<int, 6> sizes = sweepSizes;
    std::shuffle(sizes.begin(), sizes.end(), random);
    return sizes;
}

std::optional<PathMap::Latency> PathMapper::pingSeries(IPv4Address host, std::optional<std::uint32_t> interfaceIndex,
                                                       const Timing& timing, std::stop_token stop,
                                                       const PathMapEnvironment::Log& log,
                                                       PathMapInputs::ICMP* access) {
    const auto engine = openICMP(interfaceIndex, log, access);
    if (!engine) return std::nullopt;
    return pingWith(*engine, host, timing, std::move(stop));
}

std::optional<PathMap::Latency> PathMapper::echoSeries(IPv4Address host, std::uint16_t port,
                                                       std::optional<std::uint32_t> interfaceIndex,
                                                       const Timing& timing, std::stop_token stop) {
    const auto socket = openEchoSocket(interfaceIndex, timing);
    if (!socket) return std::nullopt;
    std::vector<std::uint8_t> buffer(receiveBufferSize);
    std::vector<std::optional<double>> rtts;
    for (int seq = 0; seq < timing.echoes && !stop.stop_requested(); ++seq) {
        const auto rtt = exchange(*socket, buffer, host, port, static_cast<std::uint32_t>(seq), echoSize, timing, stop);
        rtts.push_back(rtt ? std::optional(static_cast<double>(*rtt) / 1'000'000.0) : std::nullopt);
        PathMapPause::sleep(timing.echoPause, stop);
    }
    socket->close();
    return PathMap::Latency::make(rtts);
}

std::vector<PathHop> PathMapper::trace(IPv4Address host, std::optional<std::uint32_t> interfaceIndex,
                                       const Timing& timing, std::stop_token stop, const PathMapEnvironment::Log& log,
                                       PathMapInputs::ICMP* access) {
    const auto engine = openICMP(interfaceIndex, log, access);
    if (!engine) return {};
    return traceWith(*engine, host, timing, std::move(stop));
}

PathMapper::Samples PathMapper::sizeSweep(IPv4Address host, std::uint16_t port,
                                          std::optional<std::uint32_t> interfaceIndex, const Timing& timing,
                                          std::stop_token stop, std::optional<UptimeInstant> deadline,
                                          std::optional<SweepCut>* cut) {
    const UptimeInstant until = deadline.value_or(UptimeClock::now() + timing.budget);
    const auto socket = openEchoSocket(interfaceIndex, timing);
    if (!socket) return {};
    std::vector<std::uint8_t> buffer(receiveBufferSize);
    PathMapSweepTally tally(timing, static_cast<int>(sweepSizes.size()), sweepSizes.back());
    std::uint32_t seq = 10'000;
    for (int round = 1; round <= timing.sweepRounds && !tally.ended() && !stop.stop_requested(); ++round) {
        for (int size : shuffledSizes()) {
            // No request whose wait would outlast the mapping's time.
            if (UptimeClock::now() + timing.echoWait > until) {
                tally.end(SweepCut::Reason::timeLimit);
                break;
            }
            const auto rtt = exchange(*socket, buffer, host, port, ++seq, static_cast<std::size_t>(size), timing, stop);
            if (stop.stop_requested()) break;
            tally.add(size, rtt);
            if (tally.ended()) break;
            PathMapPause::sleep(timing.sweepPause, stop);
        }
        if (!stop.stop_requested()) tally.afterRound(round);
    }
    socket->close();
    if (cut && !stop.stop_requested()) *cut = tally.cut;
    return std::move(tally.samples);
}

PathMap PathMapper::map(IPv4Address probe, std::uint16_t port, const NetworkContext& context,
                        const PathMapEnvironment& environment, const std::optional<speedresult::ProbeInfo>& knownInfo,
                        std::stop_token stop, const Timing& timing) {
    const UptimeInstant deadline = UptimeClock::now() + timing.budget;
    const std::optional<std::uint32_t> index = boundIndex(context.interfaceIndex);
    const bool known = knownInfo && !knownInfo->interfaces.empty();
    if (!known) tell(environment.progress, "Mapeando: lendo a descrição do Probe…");
    speedresult::ProbeInfo info;
    try {
        info = known ? *knownInfo : ProbeSpeedEngine::fetchInfo(probe, port, index, timing.infoTimeout, stop).probe;
    } catch (const ProbeFailure& failure) {
        if (failure.kind() != ProbeFailure::Kind::unreachable) throw;
        if (auto named = rejectingRouter(probe, index, timing, stop)) throw *named;
        throw;
    }
    const bool onWiFi = context.kind == InterfaceKind::wifi;
    const bool sameSubnet = PathMapDerived::inSubnet(context, probe);

    PathMapInputs inputs;
    inputs.wifi = onWiFi ? environment.wifiLink() : std::nullopt;
    if (context.gateway) inputs.gatewayName = environment.deviceName(*context.gateway);
    inputs.computerName = environment.computerName();

    // The engines open first, so that the phase names only what will run.
    PathMapInputs::ICMP pingAccess = PathMapInputs::ICMP::used, traceAccess = PathMapInputs::ICMP::used;
    std::unique_ptr<ICMPEngine> pingEngine, traceEngine;
    if (context.gateway) pingEngine = openICMP(index, environment.log, &pingAccess);
    if (!sameSubnet) traceEngine = openICMP(index, environment.log, &traceAccess);
    {
        // What runs now, and the longest it can take: every request unanswered.
        std::vector<std::string> parts;
        Duration longest = timing.echoes * (timing.echoWait + timing.echoPause);
        if (pingEngine) {
            parts.emplace_back("pings ao roteador");
            longest = std::max<Duration>(longest, timing.pings * (timing.pingWait + timing.pingPause));
        }
        parts.emplace_back("ecos ao Probe");
        if (traceEngine) {
            parts.emplace_back("rota");
            longest = std::max<Duration>(longest, timing.maxTTL * timing.pingWait);
        }
        std::string what;
        for (std::size_t i = 0; i < parts.size(); ++i)
            what += (i == 0 ? "" : i + 1 == parts.size() ? " e " : ", ") + parts[i];
        tell(environment.progress, "Mapeando: " + what + upTo(longest) + "…");
    }

    // The four measurements at once, each with its own engine or socket and
    // its own result; all joined before anything is read.
    StopFlag quit;
    std::stop_callback forward(stop, [&quit] { quit.set(); });
    ThreadGroup series;
    try {
        if (pingEngine)
            series.spawn("Kestrava.map.ping", QualityOfService::userInitiated,
                         [&] { inputs.toGateway = pingWith(*pingEngine, *context.gateway, timing, quit.token()); });
        series.spawn("Kestrava.map.echo", QualityOfService::userInitiated,
                     [&] { inputs.toProbe = echoSeries(probe, port, index, timing, quit.token()); });
        if (context.gateway)
            series.spawn("Kestrava.map.mac", QualityOfService::userInitiated, [&] {
                try {
                    inputs.gatewayMAC = environment.macAddress(*context.gateway, context);
                } catch (...) {}
            });
        if (traceEngine)
            series.spawn("Kestrava.map.trace", QualityOfService::userInitiated,
                         [&] { inputs.hops = traceWith(*traceEngine, probe, timing, quit.token()); });
    } catch (...) {
        quit.set();
        series.wait();
        throw;
    }
    series.wait();
    if (stop.stop_requested()) throw ProbeCancelled();
    // A refusal says more than an engine that failed otherwise.
    for (const auto access : {pingAccess, traceAccess})
        if (access == PathMapInputs::ICMP::refused ||
            (access == PathMapInputs::ICMP::unavailable && inputs.icmp == PathMapInputs::ICMP::used))
            inputs.icmp = access;

    const auto facing = info.facingInterface();
    if (sameSubnet && !onWiFi && info.supportsLargeEcho() && inputs.toProbe) {
        const Duration left = std::max<Duration>(deadline - UptimeClock::now(), Duration::zero());
        tell(environment.progress, "Mapeando: pacotes de vários tamanhos, para estimar os switches" +
                                       upTo(std::min(left, longestSweep(timing))) + "…");
        std::optional<SweepCut> cut;
        const Samples samples = sizeSweep(probe, port, index, timing, stop, deadline, &cut);
        if (stop.stop_requested()) throw ProbeCancelled();
        inputs.wired = PathSlope::estimate(samples, PathMapDerived::mbps(context.linkSpeedBitsPerSecond),
                                           facing ? facing->linkMbps : std::nullopt);
        if (cut) cutShort(inputs, *cut);
    }
    inputs.context = context;
    inputs.probe = std::move(info);
    inputs.probeAddress = probe;
    return PathMapBuilder::build(inputs, std::chrono::system_clock::now());
}

void PathMapper::cutShort(PathMapInputs& inputs, const SweepCut& cut) {
    inputs.sweepCut = cut;
    // Part of a sweep makes no count to be sure of.
    if (inputs.wired) inputs.wired->confident = false;
}

}  // namespace kestrava
