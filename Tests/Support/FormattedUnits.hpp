#pragma once
// Figures as the formatter writes them that, together, use every unit it
// knows: for the tests of whatever keeps a figure with its unit.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava::testing {

inline std::vector<std::string> figuresOfEveryUnit() {
    return {
        Fmt::speed(0.5),
        Fmt::speed(50),
        Fmt::speed(5000),
        Fmt::linkSpeed(100'000'000),
        Fmt::linkSpeed(2'500'000'000),
        Fmt::ms(0.42),
        Fmt::ms(42),
        Fmt::duration(7.5),
        Fmt::duration(65),
        Fmt::duration(7385),
        Fmt::seconds(3),
        Fmt::dBm(-67),
        Fmt::dB(32),
        Fmt::bytes(1),
        Fmt::bytes(532),
        Fmt::bytes(15'400),
        Fmt::bytes(1'500'000),
        Fmt::bytes(2'345'678'901),
        Fmt::bytes(1'000'000'000'000),
        Fmt::bytes(2'000'000'000'000'000),
        Fmt::bytes(std::numeric_limits<std::uint64_t>::max()),
    };
}

}  // namespace kestrava::testing
