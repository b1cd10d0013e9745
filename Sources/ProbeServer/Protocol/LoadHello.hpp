#pragma once
#include <cstdint>
#include <optional>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava {

// The 20 bytes after a load connection's opening ("KVTP/1\r\n" + 'L'): the
// session token of the control session that runs the load test (16) and a
// connection number the client chooses (32-bit big-endian; read, not used).
struct LoadHello {
    SessionToken session;
    std::uint32_t connection = 0;

    static constexpr std::size_t wireSize = 20;

    // Exactly 20 bytes; anything else is nullopt.
    static std::optional<LoadHello> parse(ByteView bytes) noexcept;
    Bytes bytes() const;

    friend constexpr bool operator==(const LoadHello&, const LoadHello&) noexcept = default;
};

}  // namespace kestrava
