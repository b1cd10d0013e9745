// TCP throughput of the probe client's own data planes (control connection,
// LocalTCPPlane) against the probe on loopback, beside iperf2 (a thread per
// stream) and iperf3 in the same run: download and upload with 1 and 8
// streams, printed as ratios (planes / iperf2, planes / iperf3). The planes'
// figure is what reached the receiving side: the client's bytes up to its
// last byte for a download, the probe's count for an upload. A warm-up round
// of all three goes first, its figures dropped.
//
//   ProbeClientPlanesBenchmark [benchmark options]
//   KESTRAVA_PLANES_BENCH_SECONDS=N   the length of every test (default 5, 1 to 60)
//   KESTRAVA_PLANES_BENCH_ROUNDS=N    rounds of the three per case, medians kept (default 3)
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchmarkCases.hpp"
#include "ComparisonTable.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "LoopbackProbe.hpp"
#include "PlaneTest.hpp"
#include "ReferenceTools.hpp"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

const IPv4Address loopback(127, 0, 0, 1);

struct Settings {
    int seconds = 5;
    int rounds = 3;
};

// One TCP test of the probe driven the way the speed engine drives a plane:
// ticks every 250 ms, sender samples while uploading.
double planesMbps(std::uint16_t port, SpeedDirection direction, int streams, int seconds) {
    const PlaneTest test = openPlaneTest(port, direction, streams, seconds);
    const auto& plane = test.plane;
    (void)expectMessage<KVTPIncoming::Started>(*test.control, 10);
    const std::uint64_t startedAt = SocketSupport::now();
    if (direction == SpeedDirection::download)
        plane->startReceiving();
    else
        plane->startSending();

    std::atomic<bool> done{false};
    std::thread ticker([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            (void)plane->bytes();
            if (direction == SpeedDirection::upload) plane->sampleSender(false);
        }
    });
    KVTPIncoming::TCPResult result;
    try {
        result = expectMessage<KVTPIncoming::TCPResult>(*test.control, seconds + 20.0);
    } catch (...) {
        done = true;
        ticker.join();
        throw;
    }
    done = true;
    ticker.join();

    if (direction == SpeedDirection::upload) plane->sampleSender(true);
    const double mbps = receivedMbps(test, direction, startedAt, result);
    if (auto error = plane->firstError()) throw std::runtime_error(error->what());
    closePlaneTest(test);
    return mbps;
}

std::vector<Comparison> rows;

void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, SpeedDirection direction,
             int streams, int firstOrder) {
    const bool download = direction == SpeedDirection::download;
    for (auto _ : state) {
        ComparisonRounds rounds;
        try {
            for (int r = -1; r < settings.rounds; ++r) {
                double p = 0, i2 = 0, i3 = 0;
                inTurns(firstOrder + r + 1, {[&] { p = planesMbps(port, direction, streams, settings.seconds); },
                                             [&] { i2 = iperf2Mbps(download, streams, settings.seconds); },
                                             [&] { i3 = iperf3Mbps("iperf3", download, streams, settings.seconds); }});
                if (r >= 0) rounds.add(p, i2, i3);  // the warm-up round's figures are dropped
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            Comparison row{download ? "download" : "upload", streams};
            row.note = error.what();
            rows.push_back(row);
            continue;
        }
        const Comparison row = rounds.medians(download ? "download" : "upload", streams);
        state.SetIterationTime(settings.seconds);
        state.counters["planes_Mbps"] = row.ours;
        state.counters["iperf2_Mbps"] = row.first;
        state.counters["iperf3_Mbps"] = row.second;
        state.counters["ratio_iperf2"] = row.toFirst;
        state.counters["ratio_iperf3"] = row.toSecond;
        rows.push_back(row);
    }
}

void printTable(const Settings& settings) {
    std::printf(
        "\nProbe client planes against the probe on 127.0.0.1, beside iperf2 and iperf3 in the same run;\n"
        "%d s per test, median of %d round(s) after a warm-up round; Mbps as received\n\n",
        settings.seconds, settings.rounds);
    printComparisons({"planes Mbps", "iperf2 Mbps", "iperf3 Mbps", "/iperf2", "/iperf3"}, rows);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.seconds = wholeFromEnvironment("KESTRAVA_PLANES_BENCH_SECONDS", 5, 1, 60);
    settings.rounds = wholeFromEnvironment("KESTRAVA_PLANES_BENCH_ROUNDS", 3, 1, 20);
    benchmark::Initialize(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    if (!haveTools("ProbeClientPlanesBenchmark", {"iperf", "iperf3"})) return 1;

    int status = 0;
    try {
        LoopbackProbe probe;
        int index = 0;
        for (SpeedDirection direction : {SpeedDirection::download, SpeedDirection::upload}) {
            for (int streams : {1, 8}) {
                const int firstOrder = index++ % 3;
                const std::string name = std::string("ProbeClientPlanes/") +
                                         (direction == SpeedDirection::download ? "download" : "upload") +
                                         "/streams:" + std::to_string(streams);
                registerCase(name,
                             [port = probe.port(), &settings, direction, streams, firstOrder](benchmark::State& state) {
                                 measure(state, port, settings, direction, streams, firstOrder);
                             });
            }
        }
        runCases();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ProbeClientPlanesBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    return anyFailed(rows) ? 1 : status;
}
