#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "LoadEngine/Types/LoadFailureCounts.hpp"

namespace kestrava {

// The user's vocabulary for the engine's twelve failure counters, in an
// order of its own (opening, probe admission, established, local, other).
// Mapped onto the engine's kinds by name, never by position.
enum class LoadFailureKind {
    connectTimeout,
    refused,
    unreachable,
    acceptTimeout,
    probeLimit,
    probeRefused,
    reset,
    closedByPeer,
    stalled,
    localPorts,
    localDescriptors,
    other
};

inline constexpr std::array<LoadFailureKind, 12> allLoadFailureKinds{
    LoadFailureKind::connectTimeout, LoadFailureKind::refused,          LoadFailureKind::unreachable,
    LoadFailureKind::acceptTimeout,  LoadFailureKind::probeLimit,       LoadFailureKind::probeRefused,
    LoadFailureKind::reset,          LoadFailureKind::closedByPeer,     LoadFailureKind::stalled,
    LoadFailureKind::localPorts,     LoadFailureKind::localDescriptors, LoadFailureKind::other};

std::string_view rawValue(LoadFailureKind kind);
std::optional<LoadFailureKind> loadFailureKind(std::string_view text);
std::string_view title(LoadFailureKind kind);
std::string_view meaning(LoadFailureKind kind);
// The limits of this computer rather than of the network or the probe.
bool isLocal(LoadFailureKind kind);
// The engine's counter that the kind reads.
load::LoadFailureKind engineKind(LoadFailureKind kind);

// The counter a kind names.
std::uint64_t count(const load::LoadFailureCounts& counts, LoadFailureKind kind);
// The non-zero counters, largest first; ties keep the kinds' order.
std::vector<std::pair<LoadFailureKind, std::uint64_t>> breakdown(const load::LoadFailureCounts& counts);
// Counter by counter, now minus earlier; a counter that went down (an engine
// restarted) gives 0, not a wrapped huge count.
load::LoadFailureCounts delta(const load::LoadFailureCounts& now, const load::LoadFailureCounts& earlier);

}  // namespace kestrava
