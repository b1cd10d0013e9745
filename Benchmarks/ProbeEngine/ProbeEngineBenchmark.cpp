// A full LAN test of the probe speed engine (greeting, echoes, TCP download
// and upload) against the probe on 127.0.0.1, beside the raw client planes
// driven by hand and iperf2 (a thread per stream) in the same run. The
// engine's figures leave its ramp out; the planes' and iperf2's are plain
// averages. Printed as ratios engine / planes and engine / iperf2.
//
//   ProbeEngineBenchmark [benchmark options]
//   KESTRAVA_ENGINE_BENCH_SECONDS=N   each TCP direction's length (default 5, 2 to 60)
//   KESTRAVA_ENGINE_BENCH_ROUNDS=N    rounds per case, medians kept (default 3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <net/if.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ReferenceServer.hpp"
#include "ReferenceTools.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Engine/ProbeSpeedEngine.hpp"
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

using namespace kestrava;
using namespace kestrava::bench;
using namespace std::chrono_literals;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

struct Settings {
    int seconds = 5;
    int rounds = 3;
};

template <typename T>
T expectMessage(KVTPControl& control, double seconds) {
    return control.expect(seconds, "mensagem do teste", [](const KVTPIncoming& m) -> std::optional<T> {
        if (auto* value = m.get<T>()) return *value;
        return std::nullopt;
    });
}

using Pair = std::map<SpeedDirection, double>;

// Both directions of one engine run, as the LAN model would set it up.
Pair engineMbps(std::uint16_t port, int streams, int seconds) {
    NetworkContext context;
    context.interfaceName = "lo";
    context.interfaceIndex = ::if_nametoindex("lo");
    context.subnet = IPv4Subnet{loopback, IPv4Address(255, 0, 0, 0)};
    const ProbeSpeedEngine::Configuration configuration{
        static_cast<double>(seconds), streams, std::nullopt, 50, 20ms, 100ms, 4, 5, 100ms, 6, 8, false, port};
    const ProbeSpeedEngine engine(context, loopback, std::nullopt, configuration, std::nullopt);
    const auto result = engine.run(SpeedEventSink());
    if (!result.download || !result.upload) throw std::runtime_error("the engine measured only one direction");
    return {{SpeedDirection::download, result.download->mbps}, {SpeedDirection::upload, result.upload->mbps}};
}

// One direction through the raw planes: the client's bytes to its last byte
// for a download, the probe's count for an upload.
double planesMbps(std::uint16_t port, SpeedDirection direction, int streams, int seconds) {
    auto control = KVTPControl::open(loopback, port, std::nullopt, 5);
    control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    const auto session = expectMessage<KVTPIncoming::Welcome>(*control, 10).session;
    const auto testDirection = direction == SpeedDirection::download ? KVTPOutgoing::TCPTestDirection::download
                                                                     : KVTPOutgoing::TCPTestDirection::upload;
    control->send(KVTPOutgoing::TCP{testDirection, streams, static_cast<double>(seconds)});
    (void)expectMessage<KVTPIncoming::Ready>(*control, 10);
    auto plane = LocalTCPPlane::open(loopback, port, std::nullopt, 5, direction, streams, session);
    if (direction == SpeedDirection::download) plane->startReceiving();
    (void)expectMessage<KVTPIncoming::Started>(*control, 10);
    const std::uint64_t startedAt = SocketSupport::now();
    if (direction == SpeedDirection::upload) plane->startSending();
    const auto result = expectMessage<KVTPIncoming::TCPResult>(*control, seconds + 20.0);
    double mbps = 0;
    if (direction == SpeedDirection::download) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!plane->finishedAll() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        const auto toLast = plane->downloadSeconds(startedAt);
        if (toLast && *toLast > 0) mbps = static_cast<double>(plane->bytes()) * 8 / *toLast / 1e6;
    } else if (result.rxBytes && result.seconds && *result.seconds > 0) {
        mbps = static_cast<double>(*result.rxBytes) * 8 / *result.seconds / 1e6;
    }
    plane->cleanup();
    control->sendQuietly(KVTPOutgoing::Stop{});
    control->close();
    return mbps;
}

struct Row {
    SpeedDirection direction = SpeedDirection::download;
    int streams = 0;
    double engine = 0, planes = 0, iperf2 = 0;
    double toPlanes = 0, toIperf2 = 0;
    std::string note;
};
std::vector<Row> rows;

void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, int streams) {
    for (auto _ : state) {
        std::map<SpeedDirection, std::vector<double>> engine, planes, iperf2, toPlanes, toIperf2;
        try {
            for (int r = 0; r < settings.rounds; ++r) {
                Pair e, p, i;
                // Turn who goes first, so none always meets a warmer machine.
                for (int step = 0; step < 3; ++step) {
                    switch ((r + step) % 3) {
                    case 0: e = engineMbps(port, streams, settings.seconds); break;
                    case 1:
                        for (auto d : {SpeedDirection::download, SpeedDirection::upload})
                            p[d] = planesMbps(port, d, streams, settings.seconds);
                        break;
                    default:
                        for (auto d : {SpeedDirection::download, SpeedDirection::upload})
                            i[d] = iperf2Mbps(d == SpeedDirection::download, streams, settings.seconds);
                        break;
                    }
                }
                for (auto d : {SpeedDirection::download, SpeedDirection::upload}) {
                    engine[d].push_back(e[d]);
                    planes[d].push_back(p[d]);
                    iperf2[d].push_back(i[d]);
                    toPlanes[d].push_back(p[d] > 0 ? e[d] / p[d] : 0);
                    toIperf2[d].push_back(i[d] > 0 ? e[d] / i[d] : 0);
                }
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            rows.push_back(Row{SpeedDirection::download, streams, 0, 0, 0, 0, 0, error.what()});
            continue;
        }
        for (auto d : {SpeedDirection::download, SpeedDirection::upload}) {
            Row row{d,
                    streams,
                    median(engine[d]),
                    median(planes[d]),
                    median(iperf2[d]),
                    median(toPlanes[d]),
                    median(toIperf2[d]),
                    ""};
            const std::string prefix = d == SpeedDirection::download ? "download_" : "upload_";
            state.counters[prefix + "engine_Mbps"] = row.engine;
            state.counters[prefix + "planes_Mbps"] = row.planes;
            state.counters[prefix + "iperf2_Mbps"] = row.iperf2;
            state.counters[prefix + "ratio_planes"] = row.toPlanes;
            state.counters[prefix + "ratio_iperf2"] = row.toIperf2;
            rows.push_back(row);
        }
        state.SetIterationTime(settings.seconds * 2.0);
    }
}

void printTable(const Settings& settings) {
    std::printf(
        "\nProbe speed engine against the probe on 127.0.0.1, beside the raw planes and iperf2 in the same\n"
        "run; %d s per direction, median of %d round(s)\n\n",
        settings.seconds, settings.rounds);
    std::printf("%-9s %7s %12s %12s %12s %9s %9s\n", "direction", "streams", "engine Mbps", "planes Mbps",
                "iperf2 Mbps", "/planes", "/iperf2");
    for (const Row& row : rows) {
        const char* direction = row.direction == SpeedDirection::download ? "download" : "upload";
        if (row.engine <= 0 || row.planes <= 0 || row.iperf2 <= 0) {
            std::printf("%-9s %7d  failed: %s\n", direction, row.streams, row.note.c_str());
            continue;
        }
        std::printf("%-9s %7d %12.1f %12.1f %12.1f %9.2f %9.2f\n", direction, row.streams, row.engine, row.planes,
                    row.iperf2, row.toPlanes, row.toIperf2);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.seconds = wholeFromEnvironment("KESTRAVA_ENGINE_BENCH_SECONDS", 5, 2, 60);
    settings.rounds = wholeFromEnvironment("KESTRAVA_ENGINE_BENCH_ROUNDS", 3, 1, 20);
    benchmark::Initialize(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    if (ReferenceServer::resolve("iperf").empty()) {
        std::fprintf(stderr, "ProbeEngineBenchmark: iperf not found; run scripts/deps.sh --bench\n");
        return 1;
    }
    int status = 0;
    try {
        ProbeServer::Configuration configuration;
        configuration.port = 0;
        configuration.bindAddress = loopback;
        configuration.udpBufferBytes = 256 * 1024;
        ProbeServer probe(std::move(configuration), nullptr);
        probe.start();
        for (int streams : {1, 8}) {
            const std::string name = "ProbeEngine/lan/streams:" + std::to_string(streams);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [port = probe.port(), &settings, streams](benchmark::State& state) {
                                             measure(state, port, settings, streams);
                                         })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        probe.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ProbeEngineBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    for (const Row& row : rows)
        if (row.engine <= 0 || row.planes <= 0 || row.iperf2 <= 0) status = 1;
    return status;
}
