// TCP throughput of the probe against iperf3 on loopback, measured in the same
// run: download and upload with 1, 4 and 8 streams, printed as ratios
// (probe / iperf3). Both figures are what reached the receiving side over the
// receiver's own time, as iperf3's end.sum_received counts it.
//
//   TCPThroughputBenchmark [--seconds=N] [benchmark options]
//   KESTRAVA_TCP_BENCH_SECONDS=N   the length of every test (default 5, 1 to 60)
//   KESTRAVA_IPERF3=PATH           the iperf3 to compare with (default: iperf3 on PATH)
//   KESTRAVA_TCP_BENCH_LOG=PATH    the probe's log file, debug lines included (default: no log)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IperfServerProcess.hpp"
#include "Platform/Log/SystemLog.hpp"
#include "IperfThroughput.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeThroughputClient.hpp"

using namespace kestrava;
using namespace kestrava::bench;

namespace {

struct Row {
    TCPTestDirection direction = TCPTestDirection::download;
    int streams = 0;
    double probeMbps = 0;
    double iperfMbps = 0;
    std::string note;
};

struct Settings {
    int seconds = 5;
    std::string iperf3 = "iperf3";
};

std::vector<Row> rows;

std::optional<int> parseSeconds(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 60) return std::nullopt;
    return static_cast<int>(value);
}

// Takes our own options out of argv; the rest goes to Google Benchmark.
Settings readSettings(int& argc, char** argv) {
    Settings settings;
    if (const char* program = std::getenv("KESTRAVA_IPERF3"); program && *program) settings.iperf3 = program;
    if (const char* text = std::getenv("KESTRAVA_TCP_BENCH_SECONDS")) {
        if (auto seconds = parseSeconds(text))
            settings.seconds = *seconds;
        else
            std::fprintf(stderr, "KESTRAVA_TCP_BENCH_SECONDS=%s ignored: whole seconds from 1 to 60\n", text);
    }
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* option = "--seconds=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0) {
            if (auto seconds = parseSeconds(argv[i] + std::strlen(option)))
                settings.seconds = *seconds;
            else
                std::fprintf(stderr, "%s ignored: whole seconds from 1 to 60\n", argv[i]);
            continue;
        }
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

// The probe under test, stopped on every way out of main.
class RunningProbe {
public:
    RunningProbe() {
        ProbeServer::Configuration configuration;
        configuration.port = 0;
        configuration.bindAddress = IPv4Address(127, 0, 0, 1);
        configuration.udpBufferBytes = 256 * 1024;
        server_ = std::make_unique<ProbeServer>(std::move(configuration), benchmarkLogger());
        server_->start();
    }
    ~RunningProbe() { server_->stop(); }
    RunningProbe(const RunningProbe&) = delete;
    RunningProbe& operator=(const RunningProbe&) = delete;
    std::uint16_t port() const { return server_->port(); }

private:
    std::unique_ptr<ProbeServer> server_;
};

void measure(benchmark::State& state, std::uint16_t port, const Settings& settings, TCPTestDirection direction,
             int streams, bool iperfFirst) {
    for (auto _ : state) {
        Row row{direction, streams};
        try {
            ProbeThroughputClient::Outcome probe;
            if (iperfFirst) row.iperfMbps = IperfThroughput::measure(settings.iperf3, direction, streams, settings.seconds);
            probe = ProbeThroughputClient::run(port, direction, streams, settings.seconds);
            if (!iperfFirst) row.iperfMbps = IperfThroughput::measure(settings.iperf3, direction, streams, settings.seconds);
            row.probeMbps = probe.receivedMbps();
            // Every byte the probe sent must have arrived; a gap means the
            // figures cannot be trusted.
            if (direction == TCPTestDirection::download && probe.clientBytes != probe.probeTxBytes)
                row.note = "client received " + std::to_string(probe.clientBytes) + " B, probe sent " +
                           std::to_string(probe.probeTxBytes) + " B";
            if (direction == TCPTestDirection::upload && probe.probeRxBytes > probe.clientBytes)
                row.note = "probe received more than the client sent";
            state.SetIterationTime(probe.receiverSeconds);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            row.note = error.what();
            rows.push_back(row);
            continue;
        }
        state.counters["probe_Mbps"] = row.probeMbps;
        state.counters["iperf3_Mbps"] = row.iperfMbps;
        state.counters["ratio"] = row.iperfMbps > 0 ? row.probeMbps / row.iperfMbps : 0;
        rows.push_back(row);
    }
}

void printTable(const Settings& settings) {
    std::printf("\nTCP throughput on 127.0.0.1, %d s per test, probe and iperf3 in the same run\n", settings.seconds);
    std::printf("(received Mbps; target: ratio >= 1.00 on 1 stream, >= 1.20 on 4 and 8 streams)\n\n");
    std::printf("%-9s %7s %13s %13s %7s  %s\n", "direction", "streams", "probe Mbps", "iperf3 Mbps", "ratio", "target");
    for (const Row& row : rows) {
        const std::string direction(rawValue(row.direction));
        if (row.probeMbps <= 0 || row.iperfMbps <= 0) {
            std::printf("%-9s %7d %13s %13s %7s  failed: %s\n", direction.c_str(), row.streams, "-", "-", "-",
                        row.note.c_str());
            continue;
        }
        const double ratio = row.probeMbps / row.iperfMbps;
        const double target = row.streams == 1 ? 1.0 : 1.2;
        std::printf("%-9s %7d %13.1f %13.1f %7.2f  %s%s%s\n", direction.c_str(), row.streams, row.probeMbps,
                    row.iperfMbps, ratio, ratio >= target ? "met" : "BELOW",
                    row.note.empty() ? "" : "; ", row.note.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = readSettings(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1) std::fprintf(stderr, "TCPThroughputBenchmark: ignoring %d argument(s) it does not know\n", argc - 1);

    IperfServerProcess::installSignalCleanup();
    std::signal(SIGPIPE, SIG_IGN);
    if (IperfServerProcess::resolve(settings.iperf3).empty()) {
        std::fprintf(stderr, "TCPThroughputBenchmark: %s not found; install the iperf3 package\n",
                     settings.iperf3.c_str());
        return 1;
    }

    int status = 0;
    try {
        RunningProbe probe;
        int index = 0;
        for (TCPTestDirection direction : {TCPTestDirection::download, TCPTestDirection::upload}) {
            for (int streams : {1, 4, 8}) {
                // Alternate who goes first, so neither always meets a warmer machine.
                const bool iperfFirst = index++ % 2 == 1;
                const std::string name =
                    "TCPThroughput/" + std::string(rawValue(direction)) + "/streams:" + std::to_string(streams);
                benchmark::RegisterBenchmark(name.c_str(),
                                             [port = probe.port(), &settings, direction, streams,
                                              iperfFirst](benchmark::State& state) {
                                                 measure(state, port, settings, direction, streams, iperfFirst);
                                             })
                    ->Iterations(1)
                    ->UseManualTime()
                    ->Unit(benchmark::kSecond);
            }
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TCPThroughputBenchmark: %s\n", error.what());
        status = 1;
    }
    printTable(settings);
    for (const Row& row : rows)
        if (row.probeMbps <= 0 || row.iperfMbps <= 0) status = 1;
    return status;
}
