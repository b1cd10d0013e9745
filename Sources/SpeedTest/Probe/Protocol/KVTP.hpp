#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base/Clamped.hpp"
#include "Base/ProbePort.hpp"

namespace kestrava {

// The fixed vocabulary of the client side of "KVTP/1".
struct KVTP {
    KVTP() = delete;

    static constexpr std::uint16_t port = probePort;
    static constexpr int protocolVersion = 1;

    using Tag = std::array<std::uint8_t, 4>;
    // "KVTP/1\r\n": the first 8 bytes of every TCP connection.
    static constexpr std::array<std::uint8_t, 8> preamble{'K', 'V', 'T', 'P', '/', '1', '\r', '\n'};
    static constexpr Tag discoveryMagic{'K', 'V', 'Q', 'D'};
    static constexpr Tag announceMagic{'K', 'V', 'Q', 'A'};
    static constexpr Tag echoMagic{'K', 'V', 'Q', 'E'};
    static constexpr Tag registerMagic{'K', 'V', 'Q', 'R'};
    static constexpr Tag udpMagic{'K', 'V', 'Q', 'U'};

    // Words of a probe's "features" list; compared exactly.
    struct Feature {
        Feature() = delete;
        static constexpr std::string_view load = "load";
        static constexpr std::string_view echoMtu = "echoMtu";
        static constexpr std::string_view update = "update";
        static constexpr std::string_view peer = "peer";
    };

    template <typename T>
    struct Range {
        T lower;
        T upper;
        constexpr bool contains(T v) const noexcept { return v >= lower && v <= upper; }
        constexpr T clamp(T v) const noexcept { return clamped(v, lower, upper); }
    };

    // What the probe accepts; callers clamp into them before asking.
    struct Limits {
        Limits() = delete;
        static constexpr Range<std::int64_t> streams{1, 32};
        static constexpr Range<double> tcpDuration{1.0, 60.0};
        static constexpr Range<double> udpRateMbps{0.1, 1000.0};
        static constexpr Range<std::int64_t> udpPacketSize{64, 1472};
        static constexpr Range<double> udpDuration{1.0, 30.0};
    };

    // "Kestrava <version> (Linux <kernel release>)", read afresh on every use;
    // the "client" of "hello". No peer parses it.
    static std::string clientDescription();
    // The same text from given parts: an empty version gives "1.0", an absent
    // kernel release leaves only "Linux".
    static std::string clientDescription(std::string_view version, std::string_view kernelRelease);
};

}  // namespace kestrava
