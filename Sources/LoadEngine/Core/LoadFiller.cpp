#include "LoadEngine/Core/LoadFiller.hpp"

#include <cstring>

namespace kestrava::load {

LoadFiller::LoadFiller() : pointer_(new std::uint8_t[size]) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < size / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (int b = 0; b < 8; ++b) pointer_[i * 8 + b] = static_cast<std::uint8_t>(x >> (8 * b));  // little-endian
    }
}

const LoadFiller& LoadFiller::shared() {
    static const LoadFiller* filler = new LoadFiller();  // never freed: workers may outlive statics
    return *filler;
}

}  // namespace kestrava::load
