#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace kestrava {

// This computer's CPU load, all processors together, in percent of the time
// since the previous sample. Owned and used by one caller.
class HostCPUSampler {
public:
    struct Ticks {
        std::uint64_t busy = 0;   // user, nice, system and interrupts
        std::uint64_t total = 0;  // busy plus idle and I/O wait
        bool operator==(const Ticks&) const = default;
    };
    using Reader = std::function<std::optional<Ticks>()>;

    // Reads the kernel's counters (/proc/stat).
    HostCPUSampler();
    explicit HostCPUSampler(Reader reader) : reader_(std::move(reader)) {}

    // Nothing on the first call (it sets the baseline), when no tick has
    // passed, when the counters cannot be read (the baseline stays), or when
    // the busy count went back; otherwise 0 to 100.
    std::optional<double> sample();

    std::optional<Ticks> previous() const noexcept { return previous_; }

    static std::optional<Ticks> readHostTicks();

private:
    Reader reader_;
    std::optional<Ticks> previous_;
};

}  // namespace kestrava
