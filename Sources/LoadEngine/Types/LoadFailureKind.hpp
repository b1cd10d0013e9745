#pragma once
#include <array>
#include <cstdint>

namespace kestrava::load {

// The twelve kinds a failed load socket operation is sorted into, in the
// order of the failure counters. Not the load records' text-valued kind.
enum class LoadFailureKind : std::uint8_t {
    refused,
    connectTimeout,
    unreachable,
    probeLimit,
    probeRefused,
    acceptTimeout,
    reset,
    closedByPeer,
    stalled,
    localPorts,
    localDescriptors,
    other
};

inline constexpr std::size_t loadFailureKindCount = 12;

// What more is known about a failure of kind `other` (and a few others).
enum class LoadFailureDetail : std::uint8_t { none, earlyClose, earlyReset, protocolViolation, interface, system };

// The local resource that stopped connection opening.
enum class LoadLocalLimit { ports, fileDescriptors };

}  // namespace kestrava::load
