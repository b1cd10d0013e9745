#pragma once
// Running the reference tools the benchmarks compare against, and the small
// helpers their tables share.

#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Process/ProcessRunner.hpp"

namespace kestrava::bench {

// A whole number within [lowest, highest], the whole text; nothing otherwise.
std::optional<int> wholeWithin(const char* text, int lowest, int highest);

// A whole number from the environment within [lowest, highest]; anything else
// is reported and the fallback used.
int wholeFromEnvironment(const char* name, int fallback, int lowest, int highest);

// Runs a reference client that should end within seconds (plus a margin).
ProcessResult runReferenceClient(const std::vector<std::string>& arguments, int seconds);

// iperf2's rate as its client reports it, summed over the streams (its CSV
// lines: ..., transfer id, interval, bytes, bits per second); reverse is its
// download mode, where the client is the receiver.
double iperf2Mbps(bool reverse, int streams, int seconds);

// One iperf3 test against a one-off server of its own on 127.0.0.1: its
// JSON report, an error it reports thrown. Options are the client's beyond
// the address, port, streams and length (e.g. "-R", "-u").
nlohmann::json iperf3Report(const std::string& program, const std::vector<std::string>& options, int streams,
                            int seconds);

// iperf3's rate as its receiving side counts it (end.sum_received); program
// is a name along PATH or a path. Reverse is its download mode, where its
// server sends.
double iperf3Mbps(const std::string& program, bool reverse, int streams, int seconds);

double median(std::vector<double> values);

// Runs each measure once, starting with the one at order (modulo their
// count): a benchmark turns who goes first from round to round, so that none
// always meets a warmer (or busier) machine.
void inTurns(int order, std::initializer_list<std::function<void()>> measures);

}  // namespace kestrava::bench
