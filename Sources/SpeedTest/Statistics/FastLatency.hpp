#pragma once
#include <map>
#include <optional>
#include <vector>

namespace kestrava {

// The idle and loaded latency of the internet test, measured on several
// connections at once (samples in ms, keyed by connection number).
struct FastLatency {
    FastLatency() = delete;

    struct Figure {
        std::optional<double> ms;
        int count = 0;
        bool operator==(const Figure&) const = default;
    };

    using Samples = std::map<int, std::vector<double>>;

    // The smallest 10th percentile over the connections.
    static Figure unloaded(const Samples& samples);
    // The smallest 75th percentile over the connections with at least 5
    // samples, or over all of them when none has that many.
    static Figure loaded(const Samples& samples);
};

}  // namespace kestrava
