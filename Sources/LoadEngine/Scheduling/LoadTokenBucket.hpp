#pragma once
#include <cstdint>

namespace kestrava::load {

// Limits a rate of actions (openings, farewells). Holds at most 20 ms worth
// of tokens, never less than one; a new bucket grants nothing until a rate is set.
struct LoadTokenBucket {
    double rate = 0;  // tokens a second
    double tokens = 0;
    double capacity = 1.0;
    std::uint64_t last = 0;  // uptime ns of the last refill
    bool configured = false;

    // The first call sets the tokens to initialTokens; later ones carry them over.
    void setRate(double rate, std::uint64_t now, double initialTokens) noexcept;
    // Grants up to n whole tokens.
    std::int64_t take(std::int64_t n, std::uint64_t now) noexcept;
    // When the next whole token is there; the largest value without a rate.
    std::uint64_t nextTokenAt(std::uint64_t now) const noexcept;
    void refill(std::uint64_t now) noexcept;
};

}  // namespace kestrava::load
