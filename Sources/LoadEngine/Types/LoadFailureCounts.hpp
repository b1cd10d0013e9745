#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "LoadEngine/Types/LoadFailureKind.hpp"

namespace kestrava::load {

// One counter per failure kind, named and ordered like LoadFailureKind.
struct LoadFailureCounts {
    std::uint64_t refused = 0;
    std::uint64_t connectTimeout = 0;
    std::uint64_t unreachable = 0;
    std::uint64_t probeLimit = 0;
    std::uint64_t probeRefused = 0;
    std::uint64_t acceptTimeout = 0;
    std::uint64_t reset = 0;
    std::uint64_t closedByPeer = 0;
    std::uint64_t stalled = 0;
    std::uint64_t localPorts = 0;
    std::uint64_t localDescriptors = 0;
    std::uint64_t other = 0;

    std::uint64_t& operator[](LoadFailureKind kind) noexcept;
    std::uint64_t operator[](LoadFailureKind kind) const noexcept;

    void increment(LoadFailureKind kind) noexcept { ++(*this)[kind]; }
    void add(const LoadFailureCounts& other) noexcept;

    std::uint64_t total() const noexcept;
    // Failures before a connection was in use.
    std::uint64_t opening() const noexcept;
    // Failures of connections in use.
    std::uint64_t established() const noexcept { return reset + closedByPeer + stalled; }

    friend bool operator==(const LoadFailureCounts&, const LoadFailureCounts&) = default;
};

// Twelve unsigned members; every one required when decoding.
void to_json(nlohmann::json& j, const LoadFailureCounts& counts);
void from_json(const nlohmann::json& j, LoadFailureCounts& counts);

}  // namespace kestrava::load
