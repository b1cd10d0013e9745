#pragma once
#include <cstdint>

namespace kestrava {

// The probe's one port: TCP for control, data and load connections, UDP for
// discovery and the datagram tests. Both sides of "KVTP/1" read it from here.
inline constexpr std::uint16_t probePort = 47474;

}  // namespace kestrava
