#include "SpeedTest/Transfer/UploadPayload.hpp"

#include <array>
#include <cstring>
#include <random>

namespace kestrava {

namespace {

struct Block {
    Block() {
        // 64-bit words from the system's generator, in the machine's byte order.
        std::random_device random;
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = (std::uint64_t{random()} << 32) ^ random();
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
