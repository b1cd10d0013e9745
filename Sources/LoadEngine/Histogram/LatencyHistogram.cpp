#include "LoadEngine/Histogram/LatencyHistogram.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kestrava::load {

LatencyHistogram::LatencyHistogram() : buckets_(new std::uint32_t[bucketCount]()) {}

LatencyHistogram::LatencyHistogram(const LatencyHistogram& other)
    : buckets_(new std::uint32_t[bucketCount]),
      count_(other.count_),
      sum_(other.sum_),
      minimum_(other.minimum_),
      maximum_(other.maximum_) {
    std::memcpy(buckets_.get(), other.buckets_.get(), bucketCount * sizeof(std::uint32_t));
}

LatencyHistogram& LatencyHistogram::operator=(const LatencyHistogram& other) {
    if (this != &other) {
        std::memcpy(buckets_.get(), other.buckets_.get(), bucketCount * sizeof(std::uint32_t));
        count_ = other.count_;
        sum_ = other.sum_;
        minimum_ = other.minimum_;
        maximum_ = other.maximum_;
    }
    return *this;
}

std::size_t LatencyHistogram::bucketIndex(std::uint64_t nanoseconds) noexcept {
    const std::uint64_t v = std::clamp(nanoseconds, lowest, highest);
    const int length = std::bit_width(v);  // 10 ... 36
    return subBuckets * static_cast<std::size_t>(length - 10) + static_cast<std::size_t>((v >> (length - 8)) & 127);
}

std::uint64_t LatencyHistogram::bucketMidpoint(std::size_t index) noexcept {
    const std::uint64_t octave = index / subBuckets;
    const std::uint64_t sub = index % subBuckets;
    const std::uint64_t width = 4ull << octave;
    const std::uint64_t lower = (512ull << octave) + sub * width;
    return lower + (2ull << octave);
}

void LatencyHistogram::record(std::uint64_t nanoseconds) noexcept {
    const std::uint64_t v = std::clamp(nanoseconds, lowest, highest);
    ++buckets_[bucketIndex(v)];
    ++count_;
    sum_ += static_cast<double>(v);
    minimum_ = std::min(minimum_, v);
    maximum_ = std::max(maximum_, v);
}

std::vector<double> LatencyHistogram::percentiles(std::span<const double> fractions) const {
    std::vector<double> out(fractions.size(), 0.0);
    if (count_ == 0) return out;
    std::size_t next = 0;
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < bucketCount && next < fractions.size(); ++i) {
        if (buckets_[i] == 0) continue;
        running += buckets_[i];
        while (next < fractions.size()) {
            const double target = std::ceil(fractions[next] * static_cast<double>(count_));
            if (target > 0 && static_cast<double>(running) < target) break;
            const std::uint64_t value = std::min(std::max(bucketMidpoint(i), minimum_), maximum_);
            out[next++] = static_cast<double>(value);
        }
    }
    for (; next < fractions.size(); ++next) out[next] = static_cast<double>(maximum_);
    return out;
}

std::optional<LatencySummary> LatencyHistogram::summary() const {
    if (count_ == 0) return std::nullopt;
    static constexpr double fractions[] = {0.5, 0.9, 0.95, 0.99};
    const auto p = percentiles(fractions);
    LatencySummary s;
    s.count = count_;
    s.minMs = static_cast<double>(minimum_) * 1e-6;
    s.meanMs = (sum_ / static_cast<double>(count_)) * 1e-6;
    s.p50Ms = p[0] * 1e-6;
    s.p90Ms = p[1] * 1e-6;
    s.p95Ms = p[2] * 1e-6;
    s.p99Ms = p[3] * 1e-6;
    s.maxMs = static_cast<double>(maximum_) * 1e-6;
    return s;
}

void LatencyHistogram::merge(const LatencyHistogram& other) noexcept {
    for (std::size_t i = 0; i < bucketCount; ++i) buckets_[i] += other.buckets_[i];
    count_ += other.count_;
    sum_ += other.sum_;
    minimum_ = std::min(minimum_, other.minimum_);
    maximum_ = std::max(maximum_, other.maximum_);
}

void LatencyHistogram::reset() noexcept {
    std::memset(buckets_.get(), 0, bucketCount * sizeof(std::uint32_t));
    count_ = 0;
    sum_ = 0;
    minimum_ = std::numeric_limits<std::uint64_t>::max();
    maximum_ = 0;
}

}  // namespace kestrava::load
