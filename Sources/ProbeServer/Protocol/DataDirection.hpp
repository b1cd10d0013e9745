#pragma once
#include <cstdint>

namespace kestrava {

// Which side sends on a data connection of a TCP test; travels as one byte and
// as the integer "direction" of a stream in the TCP result.
enum class DataDirection : std::uint8_t {
    download = 0,  // the probe sends
    upload = 1,    // the client sends
};

}  // namespace kestrava
