#pragma once
#include <cstdint>

namespace kestrava {

// The reason byte after 'N' when a load connection is refused. When several
// apply, the address is judged first, then the run, then the limit.
enum class LoadRefusal : std::uint8_t {
    noRun = 1,      // no active load run has the hello's token, or it is ending
    full = 2,       // the run holds its maximum of simultaneous connections
    forbidden = 3,  // the client's address is outside LoadAddressPolicy
};

}  // namespace kestrava
