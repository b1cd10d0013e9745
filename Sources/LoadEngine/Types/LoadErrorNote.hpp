#pragma once
#include <cstdint>
#include <string>

#include "LoadEngine/Types/LoadEngineConfiguration.hpp"
#include "LoadEngine/Types/LoadFailureKind.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava::load {

// A worker's newest failure.
struct LoadErrorNote {
    LoadFailureKind kind = LoadFailureKind::other;
    LoadFailureDetail detail = LoadFailureDetail::none;
    std::int32_t code = 0;    // errno, 0 when none
    std::uint8_t reason = 0;  // the probe's refusal reason, 0 when none
    UptimeInstant at{};

    // The Portuguese sentence shown to the user; the configuration gives the
    // address and the stored time-outs.
    std::string message(const LoadEngineConfiguration& configuration) const;

    // "5 s", "2,5 s".
    static std::string seconds(double value);
    // "erro desconhecido" for 0, else "<strerror>, errno <code>".
    static std::string errnoText(std::int32_t code);

    friend bool operator==(const LoadErrorNote&, const LoadErrorNote&) = default;
};

}  // namespace kestrava::load
