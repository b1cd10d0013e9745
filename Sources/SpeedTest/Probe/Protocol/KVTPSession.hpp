#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The 16-byte session token of a probe's "welcome", repeated by data
// connections, UDP test packets and the UDP registration record.
struct KVTPSession {
    std::array<std::uint8_t, 16> bytes{};

    // Exactly 32 hexadecimal digits of either case; nothing else.
    static std::optional<KVTPSession> fromHex(std::string_view text) noexcept;
    // 32 lower-case hexadecimal digits.
    std::string description() const;

    friend bool operator==(const KVTPSession&, const KVTPSession&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::KVTPSession> {
    std::size_t operator()(const kestrava::KVTPSession& s) const noexcept {
        std::size_t h = 1469598103934665603ull;
        for (auto b : s.bytes) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
