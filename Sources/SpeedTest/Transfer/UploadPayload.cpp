#include "SpeedTest/Transfer/UploadPayload.hpp"

#include <array>
#include <cstring>
#include <random>

namespace kestrava {

namespace {

struct Block {
    Block() {
        // The system's generator seeds a fast one: asked for every word, it
        // can take seconds (a trapped instruction in some virtual machines),
        // and the first request of every test waits for this block.
        std::random_device system;
        std::seed_seq seed{system(), system(), system(), system(), system(), system(), system(), system()};
        std::mt19937_64 random(seed);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(bytes.data() + i, &word, sizeof word);
        }
    }
    std::array<std::uint8_t, UploadPayload::blockSize> bytes{};
};

}  // namespace

std::span<const std::uint8_t, UploadPayload::blockSize> UploadPayload::block() noexcept {
    static const Block shared;
    return std::span<const std::uint8_t, blockSize>(shared.bytes);
}

}  // namespace kestrava
