#pragma once
#include <cstdint>

#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// Limits a rate of actions (openings, farewells). Holds at most 20 ms worth
// of tokens, never less than one; a new bucket grants nothing until a rate is set.
struct LoadTokenBucket {
    double rate = 0;  // tokens a second
    double tokens = 0;
    double capacity = 1.0;
    UptimeInstant last{};  // the last refill
    bool configured = false;

    // The first call sets the tokens to initialTokens; later ones carry them over.
    void setRate(double rate, UptimeInstant now, double initialTokens) noexcept;
    // Grants up to n whole tokens.
    std::int64_t take(std::int64_t n, UptimeInstant now) noexcept;
    // When the next whole token is there; UptimeInstant::max() without a rate
    // (or when it is more than 10^9 s away).
    UptimeInstant nextTokenAt(UptimeInstant now) const noexcept;
    void refill(UptimeInstant now) noexcept;
};

}  // namespace kestrava::load
