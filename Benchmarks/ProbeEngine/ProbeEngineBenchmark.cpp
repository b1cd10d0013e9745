// A full LAN test of the probe speed engine (greeting, echoes, TCP download
// and upload) against the probe on 127.0.0.1, beside the raw client planes
// driven by hand and iperf2 (a thread per stream) in the same run. The
// engine's figures leave its ramp out; the planes' and iperf2's are plain
// averages. Printed as ratios engine / planes and engine / iperf2; the engine
// is configured as the LAN model configures it (bound to lo), and a warm-up
// round of all three goes first, its figures dropped.
//
//   ProbeEngineBenchmark [benchmark options]
//   KESTRAVA_ENGINE_BENCH_SECONDS=N   each TCP direction's length (default 5, 2 to 60)
//   KESTRAVA_ENGINE_BENCH_ROUNDS=N    rounds per case, medians kept (default 3)
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <net/if.h>
#include <string>
#include <vector>

#include "BenchmarkCases.hpp"
#include "ComparisonTable.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "LoopbackProbe.hpp"
#include "PlaneTest.hpp"
#include "ReferenceTools.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

struct Settings {
    int seconds = 5;
    int rounds = 3;
};

using Pair = std::map<SpeedDirection, double>;

// Both directions of one engine run, configured as the LAN model configures it.
Pair engineMbps(std::uint16_t port, int streams, int seconds) {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = ::if_nametoindex("lo");
    context.subnet = IPv4Subnet{loopback, IPv4Address(255, 0, 0, 0)};
    // No UDP phases: they would only lengthen the run.
    const auto configuration =
        ProbeSpeedEngine::Configuration::lanTest(static_cast<double>(seconds), streams, std::nullopt, port);
    const ProbeSpeedEngine engine(context, loopback, std::nullopt, configuration, std::nullopt);
    const auto result = engine.run(SpeedEventSink());
    if (!result.download || !result.upload) throw std::runtime_error("the engine measured only one direction");
    return {{SpeedDirection::download, result.download->mbps}, {SpeedDirection::upload, result.upload->mbps}};
}

// One direction through the raw planes: the client's bytes to its last byte
// for a download, the probe's count for an upload.
double planesMbps(std::uint16_t port, SpeedDirection direction, int streams, int seconds) {
    const PlaneTest test = openPlaneTest(port, direction, streams, seconds);
    if (direction == SpeedDirection::download) test.plane->startReceiving();
    (void)expectMessage<KVTPIncoming::Started>(*test.control, 10);
    const std::uint64_t startedAt = SocketSupport::now();
    if (direction == SpeedDirection::upload) test.plane->startSending();
    const auto result = expectMessage<KVTPIncoming::TCPResult>(*test.control, seconds + 20.0);
    const double mbps = receivedMbps(test, direction, startedAt, result);
    closePlaneTest(test);
    return mbps;
}

std::vector<Comparison> rows;

const char* name(SpeedDirection direction) { return direction == SpeedDirection::download ? "download" : "upload"; }

void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, int streams) {
    for (auto _ : state) {
        std::map<SpeedDirection, ComparisonRounds> rounds;
        try {
            for (int r = -1; r < settings.rounds; ++r) {
                Pair e, p, i;
                inTurns(r + 1, {[&] { e = engineMbps(port, streams, settings.seconds); },
                                [&] {
                                    for (auto d : {SpeedDirection::download, SpeedDirection::upload})
                                        p[d] = planesMbps(port, d, streams, settings.seconds);
                                },
                                [&] {
                                    for (auto d : {SpeedDirection::download, SpeedDirection::upload})
                                        i[d] = iperf2Mbps(d == SpeedDirection::download, streams, settings.seconds);
                                }});
                if (r < 0) continue;  // the warm-up round
                for (auto d : {SpeedDirection::download, SpeedDirection::upload}) rounds[d].add(e[d], p[d], i[d]);
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            Comparison row{"download", streams};
            row.note = error.what();
            rows.push_back(row);
            continue;
        }
        for (auto d : {SpeedDirection::download, SpeedDirection::upload}) {
            const Comparison row = rounds[d].medians(name(d), streams);
            const std::string prefix = std::string(name(d)) + "_";
            state.counters[prefix + "engine_Mbps"] = row.ours;
            state.counters[prefix + "planes_Mbps"] = row.first;
            state.counters[prefix + "iperf2_Mbps"] = row.second;
            state.counters[prefix + "ratio_planes"] = row.toFirst;
            state.counters[prefix + "ratio_iperf2"] = row.toSecond;
            rows.push_back(row);
        }
        state.SetIterationTime(settings.seconds * 2.0);
    }
}

void printTable(const Settings& settings) {
    std::printf(
        "\nProbe speed engine against the probe on 127.0.0.1, beside the raw planes and iperf2 in the same\n"
        "run; %d s per direction, median of %d round(s) after a warm-up round\n\n",
        settings.seconds, settings.rounds);
    printComparisons({"engine Mbps", "planes Mbps", "iperf2 Mbps", "/planes", "/iperf2"}, rows);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.seconds = wholeFromEnvironment("KESTRAVA_ENGINE_BENCH_SECONDS", 5, 2, 60);
    settings.rounds = wholeFromEnvironment("KESTRAVA_ENGINE_BENCH_ROUNDS", 3, 1, 20);
    benchmark::Initialize(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    if (!haveTools("ProbeEngineBenchmark", {"iperf"})) return 1;
    int status = 0;
    try {
        LoopbackProbe probe;
        for (int streams : {1, 4, 8}) {
            registerCase("ProbeEngine/lan/streams:" + std::to_string(streams),
                         [port = probe.port(), &settings, streams](benchmark::State& state) {
                             measure(state, port, settings, streams);
                         });
        }
        runCases();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ProbeEngineBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    return anyFailed(rows) ? 1 : status;
}
