#pragma once
#include "Base/HashCombine.hpp"

#include <string>

namespace kestrava {

struct HTTPHeader {
    std::string name;
    std::string value;

    friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::HTTPHeader> {
    std::size_t operator()(const kestrava::HTTPHeader& h) const noexcept {
        std::size_t seed = 0;
        kestrava::hashCombine(seed, h.name);
        kestrava::hashCombine(seed, h.value);
        return seed;
    }
};
