#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathHop.hpp"
#include "SpeedTest/Map/PathMapBuilder/PathMapInputs.hpp"
#include "SpeedTest/Map/PathMapper/PathMapEnvironment.hpp"
#include "SpeedTest/Map/PathMapper/PathMapTiming.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

// Measures the path to a probe and returns its map. Every call blocks: run
// it on a worker thread. The series of one call run at once on named threads
// that the call starts and joins; a stop request ends their waits early, and
// the call then throws ProbeCancelled.
struct PathMapper {
    PathMapper() = delete;

    using Samples = std::map<int, std::vector<std::uint64_t>>;  // size → round trips, ns
    using SweepCut = PathMapInputs::SweepCut;

    static constexpr std::array<int, 6> sweepSizes{64, 300, 600, 900, 1200, 1472};
    // The relayed sweep's numbers run on from here, above the series' 0 to 29.
    static constexpr std::uint32_t firstPeerSweepSeq = 10'001;

    using Timing = PathMapTiming;

    // From this computer through the context's interface. port is the
    // probe's TCP port, also its UDP port. Ends within timing.budget of its
    // start. Throws only what fetching the probe's description throws, and
    // ProbeCancelled.
    static PathMap map(IPv4Address probe, std::uint16_t port, const NetworkContext& context,
                       const PathMapEnvironment& environment, const std::optional<speedresult::ProbeInfo>& knownInfo,
                       std::stop_token stop = {}, const PathMapTiming& timing = PathMapTiming());

    // 30 ICMP echoes to the host; nothing when none came back or ICMP is
    // refused (the log says which setting refuses it; access, when given,
    // whether the engine opened).
    static std::optional<PathMap::Latency> pingSeries(IPv4Address host, std::optional<std::uint32_t> interfaceIndex,
                                                      const PathMapTiming& timing = PathMapTiming(),
                                                      std::stop_token stop = {},
                                                      const PathMapEnvironment::Log& log = {},
                                                      PathMapInputs::ICMP* access = nullptr);
    // 30 UDP echoes of 64 bytes, one at a time.
    static std::optional<PathMap::Latency> echoSeries(IPv4Address host, std::uint16_t port,
                                                      std::optional<std::uint32_t> interfaceIndex,
                                                      const PathMapTiming& timing = PathMapTiming(),
                                                      std::stop_token stop = {});
    // TTL 1 to 8 until the host answers or three hops in a row keep silent.
    static std::vector<PathHop> trace(IPv4Address host, std::optional<std::uint32_t> interfaceIndex,
                                      const PathMapTiming& timing = PathMapTiming(), std::stop_token stop = {},
                                      const PathMapEnvironment::Log& log = {}, PathMapInputs::ICMP* access = nullptr);
    // Up to 60 rounds of the six sizes in random order; empty when the
    // largest size got no answer in the first three rounds. It stops early
    // when timing.sweepSilentRun packets in a row go unanswered (before the
    // third round's end, without a large answer, that is the same empty
    // result) and when no further wait fits before the deadline (by default
    // the timing's budget from now); cut then says why.
    static Samples sizeSweep(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex,
                             const PathMapTiming& timing = PathMapTiming(), std::stop_token stop = {},
                             std::optional<UptimeInstant> deadline = std::nullopt,
                             std::optional<SweepCut>* cut = nullptr);
    // The longest a whole sweep can take: every packet unanswered.
    static Duration longestSweep(const PathMapTiming& timing);
    // A sweep that stopped early: said on the map, and no count it gives is
    // confident.
    static void cutShort(PathMapInputs& inputs, const SweepCut& cut);

    // From an origin probe to a target probe, over a relaying connection of
    // its own, closed in every case; ends within timing.budget of its start
    // as the mapping from this computer does. Throws ProbeFailure or
    // ProbeCancelled.
    static PathMap mapPeer(IPv4Address origin, std::uint16_t originPort, IPv4Address target, std::uint16_t targetPort,
                           std::optional<std::uint32_t> interfaceIndex, std::stop_token stop = {},
                           const PathMapTiming& timing = PathMapTiming(),
                           const PathMapEnvironment::Progress& progress = {});
    // Over a connection the caller holds, relaying to the target; left open.
    // Throws ProbeFailure::noResponse("endereço do destino") for a target
    // without an address (nothing sent), the relay's failure when the origin
    // stops relaying during the echoes (its connection closed, or it answers
    // nothing, not even "info": noResponse("resposta da origem (info)")), and
    // ProbeCancelled.
    static PathMap mapPeer(KVTPControl& control, const speedresult::ProbeInfo& origin,
                           const speedresult::ProbeInfo& target, std::uint16_t targetPort, std::stop_token stop = {},
                           const PathMapTiming& timing = PathMapTiming(),
                           const PathMapEnvironment::Progress& progress = {});
    // The origin's echoes towards the target, 30 of 64 bytes. After each
    // unanswered echo the origin is asked for "info": one that answers lost
    // the echo on the path. When the origin stops relaying during the series
    // (or answers nothing within timing.originCheckTimeout): nothing, and
    // lost says how.
    static std::optional<PathMap::Latency> peerEchoSeries(KVTPControl& control, std::stop_token stop = {},
                                                          const PathMapTiming& timing = PathMapTiming(),
                                                          std::optional<ProbeFailure>* lost = nullptr);
    // The relayed sweep, bounded as the one from this computer; it also
    // stops when the origin no longer relays, or answers nothing after an
    // unanswered echo, as the series does.
    static Samples peerSizeSweep(KVTPControl& control, std::stop_token stop = {},
                                 const PathMapTiming& timing = PathMapTiming(),
                                 std::optional<UptimeInstant> deadline = std::nullopt,
                                 std::optional<SweepCut>* cut = nullptr);
    // One relayed echo: the round trip the origin measured, nothing after 0.6 s.
    static std::optional<std::uint64_t> peerEcho(KVTPControl& control, std::uint32_t seq, int size,
                                                 std::stop_token stop = {}, double timeout = 0.6);

    // The origin's interface towards the target ("local" of its ready reply),
    // named as the welcome's interface of the same address names it.
    static speedresult::ProbeInfo::NetworkInterface originInterface(
        const std::vector<speedresult::ProbeInfo::NetworkInterface>& listed,
        const speedresult::ProbeInfo::NetworkInterface& local);
    // What stands for the measuring computer when an origin probe measures.
    static NetworkContext originContext(const speedresult::ProbeInfo& origin);
    // The sizes in a new uniformly random order.
    static std::array<int, 6> shuffledSizes();

private:
    // The relayed measurement, ending by the deadline of the whole mapping.
    static PathMap measurePeer(KVTPControl& control, const speedresult::ProbeInfo& origin,
                               const speedresult::ProbeInfo& target, std::uint16_t targetPort, std::stop_token stop,
                               const PathMapTiming& timing, const PathMapEnvironment::Progress& progress,
                               UptimeInstant deadline);
};

}  // namespace kestrava
