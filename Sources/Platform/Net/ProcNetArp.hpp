#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The kernel's IPv4 neighbour table as /proc/net/arp prints it, for systems
// where the netlink dump is not available.
struct ProcNetArp {
    ProcNetArp() = delete;

    struct Entry {
        std::uint32_t ipv4 = 0;   // host order
        std::uint32_t flags = 0;  // ATF_COM 0x2 (resolved), ATF_PERM 0x4 (static)
        std::optional<std::array<std::uint8_t, 6>> mac;
        std::string device;
    };

    static std::vector<Entry> read(const std::filesystem::path& file = "/proc/net/arp");
    // Skips the heading and every line that does not parse.
    static std::vector<Entry> parse(std::string_view text);
};

}  // namespace kestrava
