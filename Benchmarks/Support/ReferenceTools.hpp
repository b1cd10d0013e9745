#pragma once
// Running the reference tools the benchmarks compare against, and the small
// helpers their tables share.

#include <string>
#include <vector>

#include "Platform/Process/ProcessRunner.hpp"

namespace kestrava::bench {

// A whole number from the environment within [lowest, highest]; anything else
// is reported and the fallback used.
int wholeFromEnvironment(const char* name, int fallback, int lowest, int highest);

// Runs a reference client that should end within seconds (plus a margin).
ProcessResult runReferenceClient(const std::vector<std::string>& arguments, int seconds);

// iperf2's rate as its client reports it, summed over the streams (its CSV
// lines: ..., transfer id, interval, bytes, bits per second); reverse is its
// download mode, where the client is the receiver.
double iperf2Mbps(bool reverse, int streams, int seconds);

double median(std::vector<double> values);

}  // namespace kestrava::bench
