#pragma once
#include <map>
#include <mutex>
#include <vector>

namespace kestrava {

// Loaded-latency samples (ms) per connection index, in arrival order.
class LatencyCollector {
public:
    using Samples = std::map<int, std::vector<double>>;

    LatencyCollector() = default;
    LatencyCollector(const LatencyCollector&) = delete;
    LatencyCollector& operator=(const LatencyCollector&) = delete;

    void add(double ms, int connection);
    Samples snapshot() const;

private:
    mutable std::mutex mutex_;
    Samples samples_;
};

}  // namespace kestrava
