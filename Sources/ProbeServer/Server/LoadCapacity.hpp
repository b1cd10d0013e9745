#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kestrava {

// The two helpers of the load capacity.
struct LoadCapacity {
    LoadCapacity() = delete;

    // Raises the soft open-file limit towards the system's per-process ceiling
    // (at least 10,240 wanted), never lowering it; returns the usable limit.
    static std::int64_t raiseDescriptorLimit();

    // A system value by its dotted name. The names the probe asks for map to
    // their Linux files ("kern.maxfilesperproc" → /proc/sys/fs/nr_open,
    // "kern.ipc.somaxconn" → /proc/sys/net/core/somaxconn); any other dotted
    // name is looked up below /proc/sys with the dots as folders.
    static std::optional<std::int64_t> sysctlInt(const std::string& name);
};

}  // namespace kestrava
