#include "ReferenceTools.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "ReferenceServer.hpp"

namespace kestrava::bench {

namespace {

// What iperf2 and iperf3 clients share: 127.0.0.1, the server's port, the streams and the length.
std::vector<std::string> iperfClient(const std::string& program, const ReferenceServer& server, int streams,
                                     int seconds) {
    return {ReferenceServer::resolve(program),
            "-c",
            "127.0.0.1",
            "-p",
            std::to_string(server.port()),
            "-P",
            std::to_string(streams),
            "-t",
            std::to_string(seconds)};
}

}  // namespace

std::optional<int> wholeWithin(const char* text, int lowest, int highest) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < lowest || value > highest) return std::nullopt;
    return static_cast<int>(value);
}

int wholeFromEnvironment(const char* name, int fallback, int lowest, int highest) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    if (const auto value = wholeWithin(text, lowest, highest)) return *value;
    std::fprintf(stderr, "%s=%s ignored (%d to %d)\n", name, text, lowest, highest);
    return fallback;
}

ProcessResult runReferenceClient(const std::vector<std::string>& arguments, int seconds) {
    ProcessRunner::Options options;
    options.deadline = std::chrono::seconds(seconds + 20);
    options.maxOutputBytes = 16 << 20;
    ProcessResult run = ProcessRunner::run(arguments, options);
    if (!run.launched()) throw std::runtime_error(arguments[0] + " client did not start");
    if (run.outcome == ProcessResult::Outcome::timedOut)
        throw std::runtime_error(arguments[0] + " ran past its deadline");
    return run;
}

double iperf2Mbps(bool reverse, int streams, int seconds) {
    ReferenceServer server("iperf", {"-s", "-B", "127.0.0.1"});
    std::vector<std::string> arguments = iperfClient("iperf", server, streams, seconds);
    arguments.insert(arguments.end(), {"-y", "C"});
    if (reverse) arguments.push_back("-R");
    const ProcessResult run = runReferenceClient(arguments, seconds);
    double streamsBps = 0, sumBps = 0;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
        if (fields.size() < 9) continue;
        const double bps = std::strtod(fields[8].c_str(), nullptr);
        if (fields[5] == "-1")
            sumBps = bps;
        else
            streamsBps += bps;
    }
    const double bps = sumBps > 0 ? sumBps : streamsBps;
    if (bps <= 0) throw std::runtime_error("iperf2 gave no rate: " + run.errorOutput);
    return bps / 1e6;
}

nlohmann::json iperf3Report(const std::string& program, const std::vector<std::string>& options, int streams,
                            int seconds) {
    ReferenceServer server(program, {"-s", "-1", "-B", "127.0.0.1"});
    std::vector<std::string> arguments = iperfClient(program, server, streams, seconds);
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("-J");
    const ProcessResult run = runReferenceClient(arguments, seconds);
    // Its one test done, the server ends by itself; it is killed only when it does not.
    server.finish(2000);
    auto report = nlohmann::json::parse(run.output, nullptr, false);
    if (!report.is_object()) throw std::runtime_error("iperf3 printed no JSON report: " + run.errorOutput);
    if (report.contains("error") && report["error"].is_string())
        throw std::runtime_error("iperf3: " + report["error"].get<std::string>());
    return report;
}

double iperf3Mbps(const std::string& program, bool reverse, int streams, int seconds) {
    const auto report =
        iperf3Report(program, reverse ? std::vector<std::string>{"-R"} : std::vector<std::string>{}, streams, seconds);
    const nlohmann::json::json_pointer pointer("/end/sum_received/bits_per_second");
    if (!report.contains(pointer) || !report[pointer].is_number())
        throw std::runtime_error("iperf3 report without end.sum_received.bits_per_second");
    return report[pointer].get<double>() / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void inTurns(int order, std::initializer_list<std::function<void()>> measures) {
    const int count = static_cast<int>(measures.size());
    for (int step = 0; step < count; ++step) (*(measures.begin() + (order + step) % count))();
}

}  // namespace kestrava::bench
