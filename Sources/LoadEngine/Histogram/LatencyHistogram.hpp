#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "LoadEngine/Types/LatencySummary.hpp"

namespace kestrava::load {

// Latency samples in nanoseconds, 1 µs to 60 s, in 27 octaves of 128
// sub-buckets each: a sample costs one increment and merging is a sum.
class LatencyHistogram {
public:
    static constexpr std::size_t octaves = 27;
    static constexpr std::size_t subBuckets = 128;
    static constexpr std::size_t bucketCount = octaves * subBuckets;  // 3,456
    static constexpr std::uint64_t lowest = 1'000;
    static constexpr std::uint64_t highest = 60'000'000'000;

    LatencyHistogram();
    LatencyHistogram(const LatencyHistogram& other);
    LatencyHistogram& operator=(const LatencyHistogram& other);

    // The clamped value goes into the bucket, the sum, the minimum and the maximum.
    void record(std::uint64_t nanoseconds) noexcept;
    // Values at the fractions (0...1, ascending), in nanoseconds; zeros when empty.
    std::vector<double> percentiles(std::span<const double> fractions) const;
    // Absent without samples.
    std::optional<LatencySummary> summary() const;

    void merge(const LatencyHistogram& other) noexcept;
    // Back to empty, in place.
    void reset() noexcept;

    static std::size_t bucketIndex(std::uint64_t nanoseconds) noexcept;
    // The midpoint of a bucket, before the clamp to minimum and maximum.
    static std::uint64_t bucketMidpoint(std::size_t index) noexcept;

    std::span<const std::uint32_t> buckets() const noexcept { return {buckets_.get(), bucketCount}; }
    std::int64_t count() const noexcept { return count_; }
    double sum() const noexcept { return sum_; }
    std::uint64_t minimum() const noexcept { return minimum_; }
    std::uint64_t maximum() const noexcept { return maximum_; }

private:
    std::unique_ptr<std::uint32_t[]> buckets_;
    std::int64_t count_ = 0;
    double sum_ = 0;
    std::uint64_t minimum_ = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t maximum_ = 0;
};

}  // namespace kestrava::load
