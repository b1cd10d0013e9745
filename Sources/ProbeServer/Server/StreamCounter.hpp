#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

namespace kestrava {

// Bytes one TCP stream moved so far: its thread adds, the session reads.
struct StreamCounter {
    std::atomic<std::uint64_t> bytes{0};
};

using StreamCounterRef = std::shared_ptr<StreamCounter>;

}  // namespace kestrava
