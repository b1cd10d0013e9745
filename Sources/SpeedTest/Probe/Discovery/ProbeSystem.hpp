#pragma once
#include <optional>
#include <string>

namespace kestrava {

// The symbol for a probe's computer from its free "os" text.
struct ProbeSystem {
    ProbeSystem() = delete;
    // "laptopcomputer" for a Mac, "server.rack" for Linux, Ubuntu, Debian or
    // Alma, "pc" otherwise; substring tests on the lower-cased text, in that order.
    static std::string symbol(const std::optional<std::string>& os);
};

}  // namespace kestrava
