// TCP throughput of the probe client's own data planes (control connection,
// LocalTCPPlane) against the probe on loopback, beside iperf2 (a thread per
// stream) and iperf3 in the same run: download and upload with 1 and 8
// streams, printed as ratios (planes / iperf2, planes / iperf3). The planes'
// figure is what reached the receiving side: the client's bytes up to its
// last byte for a download, the probe's count for an upload.
//
//   ProbeClientPlanesBenchmark [benchmark options]
//   KESTRAVA_PLANES_BENCH_SECONDS=N   the length of every test (default 5, 1 to 60)
//   KESTRAVA_PLANES_BENCH_ROUNDS=N    rounds of the three per case, medians kept (default 3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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
#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

using namespace kestrava;
using namespace kestrava::bench;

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

// One TCP test of the probe driven the way the speed engine drives a plane:
// ticks every 250 ms, sender samples while uploading.
double planesMbps(std::uint16_t port, SpeedDirection direction, int streams, int seconds) {
    auto control = KVTPControl::open(loopback, port, std::nullopt, 5);
    control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
    const auto session = expectMessage<KVTPIncoming::Welcome>(*control, 10).session;
    const auto testDirection = direction == SpeedDirection::download ? KVTPOutgoing::TCPTestDirection::download
                                                                     : KVTPOutgoing::TCPTestDirection::upload;
    control->send(KVTPOutgoing::TCP{testDirection, streams, static_cast<double>(seconds)});
    (void)expectMessage<KVTPIncoming::Ready>(*control, 10);
    auto plane = LocalTCPPlane::open(loopback, port, std::nullopt, 5, direction, streams, session);
    (void)expectMessage<KVTPIncoming::Started>(*control, 10);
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
        result = expectMessage<KVTPIncoming::TCPResult>(*control, seconds + 20.0);
    } catch (...) {
        done = true;
        ticker.join();
        throw;
    }
    done = true;
    ticker.join();

    double mbps = 0;
    if (direction == SpeedDirection::download) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!plane->finishedAll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto secondsToLast = plane->downloadSeconds(startedAt);
        if (secondsToLast && *secondsToLast > 0) mbps = static_cast<double>(plane->bytes()) * 8 / *secondsToLast / 1e6;
    } else {
        plane->sampleSender(true);
        if (result.rxBytes && result.seconds && *result.seconds > 0)
            mbps = static_cast<double>(*result.rxBytes) * 8 / *result.seconds / 1e6;
    }
    if (auto error = plane->firstError()) throw std::runtime_error(error->what());
    plane->cleanup();
    control->sendQuietly(KVTPOutgoing::Stop{});
    control->close();
    return mbps;
}

// iperf3's received rate (end.sum_received); download is its reverse mode.
double iperf3Mbps(SpeedDirection direction, int streams, int seconds) {
    ReferenceServer server("iperf3", {"-s", "-1", "-B", "127.0.0.1"});
    std::vector<std::string> arguments{ReferenceServer::resolve("iperf3"),
                                       "-c",
                                       "127.0.0.1",
                                       "-p",
                                       std::to_string(server.port()),
                                       "-P",
                                       std::to_string(streams),
                                       "-t",
                                       std::to_string(seconds),
                                       "-J"};
    if (direction == SpeedDirection::download) arguments.push_back("-R");
    const ProcessResult run = runReferenceClient(arguments, seconds);
    const auto report = nlohmann::json::parse(run.output, nullptr, false);
    const nlohmann::json::json_pointer pointer("/end/sum_received/bits_per_second");
    if (!report.is_object() || !report.contains(pointer) || !report[pointer].is_number())
        throw std::runtime_error("iperf3 gave no received rate: " + run.errorOutput);
    return report[pointer].get<double>() / 1e6;
}

struct Row {
    SpeedDirection direction = SpeedDirection::download;
    int streams = 0;
    double planes = 0, iperf2 = 0, iperf3 = 0;
    double ratio2 = 0, ratio3 = 0;
    std::string note;
};
std::vector<Row> rows;

void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, SpeedDirection direction,
             int streams, int firstOrder) {
    for (auto _ : state) {
        Row row{direction, streams};
        std::vector<double> planes, iperf2, iperf3, ratios2, ratios3;
        try {
            for (int r = 0; r < settings.rounds; ++r) {
                double p = 0, i2 = 0, i3 = 0;
                // Turn who goes first, so none always meets a warmer machine.
                for (int step = 0; step < 3; ++step) {
                    switch ((firstOrder + r + step) % 3) {
                    case 0: p = planesMbps(port, direction, streams, settings.seconds); break;
                    case 1: i2 = iperf2Mbps(direction == SpeedDirection::download, streams, settings.seconds); break;
                    default: i3 = iperf3Mbps(direction, streams, settings.seconds); break;
                    }
                }
                planes.push_back(p);
                iperf2.push_back(i2);
                iperf3.push_back(i3);
                ratios2.push_back(i2 > 0 ? p / i2 : 0);
                ratios3.push_back(i3 > 0 ? p / i3 : 0);
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            row.note = error.what();
            rows.push_back(row);
            continue;
        }
        row.planes = median(planes);
        row.iperf2 = median(iperf2);
        row.iperf3 = median(iperf3);
        row.ratio2 = median(ratios2);
        row.ratio3 = median(ratios3);
        state.SetIterationTime(settings.seconds);
        state.counters["planes_Mbps"] = row.planes;
        state.counters["iperf2_Mbps"] = row.iperf2;
        state.counters["iperf3_Mbps"] = row.iperf3;
        state.counters["ratio_iperf2"] = row.ratio2;
        state.counters["ratio_iperf3"] = row.ratio3;
        rows.push_back(row);
    }
}

void printTable(const Settings& settings) {
    std::printf(
        "\nProbe client planes against the probe on 127.0.0.1, beside iperf2 and iperf3 in the same run;\n"
        "%d s per test, median of %d round(s); Mbps as received\n\n",
        settings.seconds, settings.rounds);
    std::printf("%-9s %7s %12s %12s %12s %9s %9s\n", "direction", "streams", "planes Mbps", "iperf2 Mbps",
                "iperf3 Mbps", "/iperf2", "/iperf3");
    for (const Row& row : rows) {
        const char* direction = row.direction == SpeedDirection::download ? "download" : "upload";
        if (row.planes <= 0 || row.iperf2 <= 0 || row.iperf3 <= 0) {
            std::printf("%-9s %7d  failed: %s\n", direction, row.streams, row.note.c_str());
            continue;
        }
        std::printf("%-9s %7d %12.1f %12.1f %12.1f %9.2f %9.2f\n", direction, row.streams, row.planes, row.iperf2,
                    row.iperf3, row.ratio2, row.ratio3);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.seconds = wholeFromEnvironment("KESTRAVA_PLANES_BENCH_SECONDS", 5, 1, 60);
    settings.rounds = wholeFromEnvironment("KESTRAVA_PLANES_BENCH_ROUNDS", 3, 1, 20);
    benchmark::Initialize(&argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    for (const char* tool : {"iperf", "iperf3"}) {
        if (ReferenceServer::resolve(tool).empty()) {
            std::fprintf(stderr, "ProbeClientPlanesBenchmark: %s not found; run scripts/deps.sh --bench\n", tool);
            return 1;
        }
    }

    int status = 0;
    try {
        ProbeServer::Configuration configuration;
        configuration.port = 0;
        configuration.bindAddress = loopback;
        configuration.udpBufferBytes = 256 * 1024;
        ProbeServer probe(std::move(configuration), nullptr);
        probe.start();
        int index = 0;
        for (SpeedDirection direction : {SpeedDirection::download, SpeedDirection::upload}) {
            for (int streams : {1, 8}) {
                const int firstOrder = index++ % 3;
                const std::string name = std::string("ProbeClientPlanes/") +
                                         (direction == SpeedDirection::download ? "download" : "upload") +
                                         "/streams:" + std::to_string(streams);
                benchmark::RegisterBenchmark(
                    name.c_str(),
                    [port = probe.port(), &settings, direction, streams, firstOrder](benchmark::State& state) {
                        measure(state, port, settings, direction, streams, firstOrder);
                    })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        probe.stop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ProbeClientPlanesBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    for (const Row& row : rows)
        if (row.planes <= 0 || row.iperf2 <= 0 || row.iperf3 <= 0) status = 1;
    return status;
}
