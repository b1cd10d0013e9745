#include "IperfThroughput.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "IperfServerProcess.hpp"
#include "Platform/Process/ProcessRunner.hpp"

namespace kestrava::bench {

double IperfThroughput::measure(const std::string& program, TCPTestDirection direction, int streams, int seconds) {
    IperfServerProcess server(program);
    std::vector<std::string> arguments{IperfServerProcess::resolve(program),
                                       "-c",
                                       "127.0.0.1",
                                       "-p",
                                       std::to_string(server.port()),
                                       "-P",
                                       std::to_string(streams),
                                       "-t",
                                       std::to_string(seconds),
                                       "-J"};
    if (direction == TCPTestDirection::download) arguments.push_back("-R");

    ProcessRunner::Options options;
    options.deadline = std::chrono::seconds(seconds + 20);
    options.maxOutputBytes = 16 << 20;
    const ProcessResult run = ProcessRunner::run(arguments, options);
    server.finish(2000);

    if (!run.launched()) throw Failure("iperf3 client did not start");
    if (run.outcome == ProcessResult::Outcome::timedOut) throw Failure("iperf3 client ran past its deadline");
    const nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
    if (!report.is_object()) throw Failure("iperf3 printed no JSON report: " + run.errorOutput);
    if (report.contains("error") && report["error"].is_string())
        throw Failure("iperf3: " + report["error"].get<std::string>());
    const nlohmann::json::json_pointer pointer("/end/sum_received/bits_per_second");
    if (!report.contains(pointer) || !report[pointer].is_number())
        throw Failure("iperf3 report without end.sum_received.bits_per_second");
    return report[pointer].get<double>() / 1e6;
}

}  // namespace kestrava::bench
