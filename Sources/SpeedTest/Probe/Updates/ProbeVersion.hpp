#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Probe version texts: "major.minor.patch", a pre-release or build suffix
// after "-" or "+" ignored.
struct ProbeVersion {
    ProbeVersion() = delete;

    struct Parsed {
        std::int64_t major = 0, minor = 0, patch = 0;
        friend auto operator<=>(const Parsed&, const Parsed&) = default;
    };

    static std::optional<Parsed> parse(const std::optional<std::string>& text) noexcept;
    // a names a strictly newer version than b; false when either cannot be parsed.
    static bool isNewer(const std::optional<std::string>& a, const std::optional<std::string>& b) noexcept;
};

}  // namespace kestrava
