#pragma once
#include <cstdint>
#include <optional>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/DataDirection.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava {

// The 19 bytes after a data connection's opening: the session token (16),
// the direction byte (0 or 1) and the stream number (16-bit big-endian).
struct DataHello {
    SessionToken session;
    DataDirection direction = DataDirection::download;
    std::uint16_t stream = 0;

    static constexpr std::size_t wireSize = 19;

    // Exactly 19 bytes with a direction byte of 0 or 1; anything else is nullopt.
    static std::optional<DataHello> parse(ByteView bytes) noexcept;
    Bytes bytes() const;

    friend constexpr bool operator==(const DataHello&, const DataHello&) noexcept = default;
};

}  // namespace kestrava
