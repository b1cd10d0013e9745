#pragma once
#include <cstdint>

namespace kestrava {

// Echoes sent and lost over a stretch of a run, and the loss rates that
// chance allows for so few of them.
struct LoadEchoCount {
    std::int64_t sent = 0;
    std::int64_t lost = 0;

    // Lost ÷ sent, 0 to 1; 0 with nothing sent.
    double share() const;
    // The range of loss rates these counts are in keeping with (Wilson
    // score interval, 95 %): with 2 of 150 lost, 0,4 % to 4,7 %.
    double lowest() const;
    double highest() const;
    // More lost than chance allows beside `before`: the lowest rate in
    // keeping with these counts is above the highest in keeping with those.
    bool above(const LoadEchoCount& before) const;

    LoadEchoCount& operator+=(const LoadEchoCount& other);
    friend bool operator==(const LoadEchoCount&, const LoadEchoCount&) = default;
};

}  // namespace kestrava
