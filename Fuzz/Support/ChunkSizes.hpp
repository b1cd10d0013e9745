#pragma once
#include <cstddef>
#include <cstdint>

// Read sizes for feeding a stream parser in pieces, drawn from a seed taken
// from the fuzz input, so that one input always splits the same way. Mostly
// small pieces, now and then a large one, as reads from a socket come.
class ChunkSizes {
public:
    explicit ChunkSizes(std::uint64_t seed) noexcept : state_(seed | 1) {}

    std::size_t next(std::size_t left) noexcept {
        if (left == 0) return 0;
        const std::uint64_t r = step();
        std::size_t size = 0;
        switch (r % 4) {
        case 0: size = 1; break;
        case 1: size = 1 + (r >> 8) % 8; break;
        case 2: size = 1 + (r >> 8) % 300; break;
        default: size = 1 + (r >> 8) % 20'000; break;
        }
        return size < left ? size : left;
    }

private:
    std::uint64_t step() noexcept {
        // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }

    std::uint64_t state_;
};
