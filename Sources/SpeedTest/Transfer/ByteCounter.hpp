#pragma once
#include <atomic>
#include <cstdint>

namespace kestrava {

// Bytes moved so far by the workers of one phase. Writers add from their own
// threads while the phase runner reads; one lock-free word, wrapping at 2^64.
class ByteCounter {
public:
    ByteCounter() = default;
    ByteCounter(const ByteCounter&) = delete;
    ByteCounter& operator=(const ByteCounter&) = delete;

    void add(std::uint64_t count) noexcept { total_.fetch_add(count, std::memory_order_seq_cst); }
    std::uint64_t value() const noexcept { return total_.load(std::memory_order_seq_cst); }

private:
    std::atomic<std::uint64_t> total_{0};
};

}  // namespace kestrava
