// TCP throughput of the probe against iperf2 (a thread per stream), iperf3
// and the loopback's own limit, measured in the same run: download and upload
// with 1, 4 and 8 streams, printed as ratios (probe / iperf2, probe / iperf3,
// probe / limit). Every figure is what reached the receiving side over the
// receiver's own time (iperf3's end.sum_received; iperf2's client sum). The
// limit is a bare pair of our own per stream (LoopbackLimit): sendfile from a
// memory file against reads of the client's size. Downloads are read by a
// client of the benchmark's own, uploads sent by the product's client plane.
// A warm-up round of all four goes first, its figures dropped.
//
//   TCPThroughputBenchmark [--seconds=N] [--rounds=N] [benchmark options]
//   KESTRAVA_TCP_BENCH_SECONDS=N   the length of every test (default 5, 1 to 60)
//   KESTRAVA_TCP_BENCH_ROUNDS=N    rounds of the four measures per case, medians kept (default 3)
//   KESTRAVA_IPERF3=PATH           the iperf3 to compare with (default: iperf3 on PATH)
//   KESTRAVA_TCP_BENCH_LOG=PATH    the probe's log file, debug lines included (default: no log)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchmarkCases.hpp"
#include "LoopbackLimit.hpp"
#include "LoopbackProbe.hpp"
#include "Platform/Log/SystemLog.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeThroughputClient.hpp"
#include "ReferenceServer.hpp"
#include "ReferenceTools.hpp"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

struct Row {
    TCPTestDirection direction = TCPTestDirection::download;
    int streams = 0;
    double probeMbps = 0;
    double iperf2Mbps = 0;
    double iperfMbps = 0;
    double limitMbps = 0;
    // Medians of the rounds' ratios, and their spread.
    double ratio2 = 0;
    double lowestRatio2 = 0;
    double highestRatio2 = 0;
    double ratio = 0;
    double lowestRatio = 0;
    double highestRatio = 0;
    double limitRatio = 0;
    double lowestLimitRatio = 0;
    double highestLimitRatio = 0;
    std::string note;
};

struct Settings {
    int seconds = 5;
    int rounds = 3;
    std::string iperf3 = "iperf3";
    // Its first line of --version: from 3.16 on, iperf3 runs a thread per stream too.
    std::string iperf3Version;
};

std::string firstLineOfVersion(const std::string& program) {
    const ProcessResult run = ProcessRunner::run({program, "--version"});
    const std::string line = run.output.substr(0, run.output.find('\n'));
    return line.empty() ? "iperf3 (version unknown)" : line;
}

std::vector<Row> rows;

// Takes our own options out of argv; the rest goes to Google Benchmark.
Settings readSettings(int& argc, char** argv) {
    Settings settings;
    if (const char* program = std::getenv("KESTRAVA_IPERF3"); program && *program) settings.iperf3 = program;
    settings.seconds = wholeFromEnvironment("KESTRAVA_TCP_BENCH_SECONDS", settings.seconds, 1, 60);
    settings.rounds = wholeFromEnvironment("KESTRAVA_TCP_BENCH_ROUNDS", settings.rounds, 1, 99);
    // True when the argument is that option, whose value then went to setting when valid.
    auto option = [](const char* argument, std::string_view prefix, int lowest, int highest, int& setting,
                     const char* wanted) {
        if (!std::string_view(argument).starts_with(prefix)) return false;
        if (auto value = wholeWithin(argument + prefix.size(), lowest, highest))
            setting = *value;
        else
            std::fprintf(stderr, "%s ignored: %s\n", argument, wanted);
        return true;
    };
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // Whole seconds within the probe's own limits of a TCP test.
        if (option(argv[i], "--seconds=", 1, 60, settings.seconds, "whole seconds from 1 to 60")) continue;
        if (option(argv[i], "--rounds=", 1, 99, settings.rounds, "a whole number from 1 to 99")) continue;
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return settings;
}

// The probe's lines go to its file only, never to the machine's log.
class FileOnlySystemLog : public SystemLog {
public:
    FileOnlySystemLog() : SystemLog("kestrava-bench", "servidor") {}
    void write(Type, std::string_view) override {}
};

std::shared_ptr<ProbeLogger> benchmarkLogger() {
    const char* path = std::getenv("KESTRAVA_TCP_BENCH_LOG");
    if (!path || !*path) return nullptr;
    return std::make_shared<ProbeLogger>(std::filesystem::path(path), 50'000'000, 1, true,
                                         std::make_shared<FileOnlySystemLog>());
}

// One round: the three measures once each, in the order of the round; the
// probe's outcome checked.
void measureRound(std::uint16_t port, const Settings& settings, TCPTestDirection direction, int streams, int order,
                  double& probeMbps, double& iperf2, double& iperfMbps, double& limitMbps, double& probeSeconds,
                  std::string& note) {
    ProbeThroughputClient::Outcome probe;
    const bool download = direction == TCPTestDirection::download;
    inTurns(order,
            {[&] { probe = ProbeThroughputClient::run(port, direction, streams, settings.seconds); },
             [&] { iperf2 = iperf2Mbps(download, streams, settings.seconds); },
             [&] { iperfMbps = iperf3Mbps(settings.iperf3, download, streams, settings.seconds); },
             [&] { limitMbps = LoopbackLimit::measure(streams, settings.seconds, ProbeThroughputClient::readSize); }});
    probeMbps = probe.receivedMbps();
    probeSeconds = probe.receiverSeconds;
    // Every byte the probe sent must have arrived; a gap means the figures
    // cannot be trusted.
    if (direction == TCPTestDirection::download && probe.clientBytes != probe.probeTxBytes)
        note = "client received " + std::to_string(probe.clientBytes) + " B, probe sent " +
               std::to_string(probe.probeTxBytes) + " B";
    if (direction == TCPTestDirection::upload && probe.probeRxBytes > probe.clientBytes)
        note = "probe received more than the client sent";
}

// Rounds of the three measures, turning who goes first so that none always
// meets a warmer (or busier) machine; the medians are kept.
void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, TCPTestDirection direction,
             int streams, int firstOrder) {
    for (auto _ : state) {
        Row row{direction, streams};
        std::vector<double> probeRates, iperf2Rates, iperfRates, limitRates, ratios2, ratios, limitRatios, seconds;
        try {
            for (int r = -1; r < settings.rounds; ++r) {
                double probeMbps = 0, iperf2 = 0, iperfMbps = 0, limitMbps = 0, probeSeconds = 0;
                measureRound(port, settings, direction, streams, firstOrder + r + 1, probeMbps, iperf2, iperfMbps,
                             limitMbps, probeSeconds, row.note);
                if (r < 0) continue;  // the warm-up round
                probeRates.push_back(probeMbps);
                iperf2Rates.push_back(iperf2);
                iperfRates.push_back(iperfMbps);
                limitRates.push_back(limitMbps);
                ratios2.push_back(iperf2 > 0 ? probeMbps / iperf2 : 0);
                ratios.push_back(iperfMbps > 0 ? probeMbps / iperfMbps : 0);
                limitRatios.push_back(limitMbps > 0 ? probeMbps / limitMbps : 0);
                seconds.push_back(probeSeconds);
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            row.note = error.what();
            rows.push_back(row);
            continue;
        }
        row.probeMbps = median(probeRates);
        row.iperf2Mbps = median(iperf2Rates);
        row.ratio2 = median(ratios2);
        row.lowestRatio2 = *std::min_element(ratios2.begin(), ratios2.end());
        row.highestRatio2 = *std::max_element(ratios2.begin(), ratios2.end());
        row.iperfMbps = median(iperfRates);
        row.ratio = median(ratios);
        row.lowestRatio = *std::min_element(ratios.begin(), ratios.end());
        row.highestRatio = *std::max_element(ratios.begin(), ratios.end());
        row.limitMbps = median(limitRates);
        row.limitRatio = median(limitRatios);
        row.lowestLimitRatio = *std::min_element(limitRatios.begin(), limitRatios.end());
        row.highestLimitRatio = *std::max_element(limitRatios.begin(), limitRatios.end());
        state.SetIterationTime(median(seconds));
        state.counters["probe_Mbps"] = row.probeMbps;
        state.counters["iperf2_Mbps"] = row.iperf2Mbps;
        state.counters["iperf3_Mbps"] = row.iperfMbps;
        state.counters["ratio_iperf2"] = row.ratio2;
        state.counters["limit_Mbps"] = row.limitMbps;
        state.counters["ratio"] = row.ratio;
        state.counters["limit_ratio"] = row.limitRatio;
        rows.push_back(row);
    }
}

// Targets: probe / iperf2 >= 1.00 everywhere; probe / iperf3 >= 1.00 on 1
// stream and >= 1.20 on more (iperf3 before 3.16 runs every stream on one
// thread); probe / limit >= 0.90 on 1 stream and >= 0.95 on 8 for a download,
// >= 0.90 on 1 and 8 for an upload (4 streams: no limit target).
std::optional<double> limitTarget(TCPTestDirection direction, int streams) {
    if (streams == 1) return 0.90;
    if (streams == 8) return direction == TCPTestDirection::download ? 0.95 : 0.90;
    return std::nullopt;
}

void printTable(const Settings& settings) {
    std::printf(
        "\nTCP throughput on 127.0.0.1: probe, iperf2, %s and the bare limit pair in the same run,\n"
        "%d s per test, median of %d round(s) each after a warm-up round; Mbps as received; ratios\n"
        "with their lowest..highest round\n"
        "targets: probe/iperf2 >= 1.00; probe/iperf3 >= 1.00 on 1 stream, >= 1.20 on 4 and 8;\n"
        "probe/limit >= 0.90 on 1, >= 0.95 on 8 (upload: >= 0.90 on 8)\n\n",
        settings.iperf3Version.c_str(), settings.seconds, settings.rounds);
    std::printf("%-9s %7s %10s %10s %10s %10s %7s %10s %7s %10s %7s %10s  %s\n", "direction", "streams", "probe",
                "iperf2", "iperf3", "limit", "/iperf2", "spread", "/iperf3", "spread", "/limit", "spread", "targets");
    for (const Row& row : rows) {
        const std::string direction(rawValue(row.direction));
        if (row.probeMbps <= 0 || row.iperf2Mbps <= 0 || row.iperfMbps <= 0 || row.limitMbps <= 0) {
            std::printf("%-9s %7d  failed: %s\n", direction.c_str(), row.streams, row.note.c_str());
            continue;
        }
        const double target = row.streams == 1 ? 1.0 : 1.2;
        char spread2[32], spread[32], limitSpread[32];
        std::snprintf(spread2, sizeof spread2, "%.2f..%.2f", row.lowestRatio2, row.highestRatio2);
        std::snprintf(spread, sizeof spread, "%.2f..%.2f", row.lowestRatio, row.highestRatio);
        std::snprintf(limitSpread, sizeof limitSpread, "%.2f..%.2f", row.lowestLimitRatio, row.highestLimitRatio);
        std::string verdict = std::string("iperf2 ") + (row.ratio2 >= 1.0 ? "met" : "BELOW");
        verdict += std::string(", iperf3 ") + (row.ratio >= target ? "met" : "BELOW");
        if (const auto limit = limitTarget(row.direction, row.streams))
            verdict += std::string(", limit ") + (row.limitRatio >= *limit ? "met" : "BELOW");
        std::printf("%-9s %7d %10.0f %10.0f %10.0f %10.0f %7.2f %10s %7.2f %10s %7.2f %10s  %s%s%s\n",
                    direction.c_str(), row.streams, row.probeMbps, row.iperf2Mbps, row.iperfMbps, row.limitMbps,
                    row.ratio2, spread2, row.ratio, spread, row.limitRatio, limitSpread, verdict.c_str(),
                    row.note.empty() ? "" : "; ", row.note.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings = readSettings(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1) std::fprintf(stderr, "TCPThroughputBenchmark: ignoring %d argument(s) it does not know\n", argc - 1);

    ReferenceServer::installSignalCleanup();
    std::signal(SIGPIPE, SIG_IGN);
    if (!haveTools("TCPThroughputBenchmark", {"iperf", settings.iperf3})) return 1;
    settings.iperf3Version = firstLineOfVersion(ReferenceServer::resolve(settings.iperf3));

    int status = 0;
    try {
        LoopbackProbe probe(standardServices(), benchmarkLogger());
        int index = 0;
        for (TCPTestDirection direction : {TCPTestDirection::download, TCPTestDirection::upload}) {
            for (int streams : {1, 4, 8}) {
                // Turn who goes first, so none always meets a warmer machine.
                const int firstOrder = index++ % 4;
                const std::string name =
                    "TCPThroughput/" + std::string(rawValue(direction)) + "/streams:" + std::to_string(streams);
                registerCase(name,
                             [port = probe.port(), &settings, direction, streams, firstOrder](benchmark::State& state) {
                                 measure(state, port, settings, direction, streams, firstOrder);
                             });
            }
        }
        runCases();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TCPThroughputBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    for (const Row& row : rows)
        if (row.probeMbps <= 0 || row.iperf2Mbps <= 0 || row.iperfMbps <= 0 || row.limitMbps <= 0) status = 1;
    return status;
}
