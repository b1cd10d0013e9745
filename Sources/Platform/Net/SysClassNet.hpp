#pragma once
#include "Platform/Net/RtnetlinkRecords.hpp"
#include "Platform/Net/SysNetDevice.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// Reader of the interface folders under /sys/class/net (or a copy of that
// layout for tests). Nothing is cached; an unreadable file leaves its field
// absent.
class SysClassNet {
public:
    explicit SysClassNet(std::filesystem::path root = "/sys/class/net") : root_(std::move(root)) {}

    std::vector<std::string> names() const;
    // nullopt when the interface has no folder (or the name could leave it).
    std::optional<SysNetDevice> device(std::string_view name) const;
    // Only the link state: carrier and duplex (both absent while down);
    // nullopt when the interface has no folder.
    std::optional<SysNetDevice> linkState(std::string_view name) const;
    // The "statistics" folder's counters; nullopt when any of them is unreadable.
    std::optional<LinkStatistics> statistics(std::string_view name) const;

    // "aa:bb:cc:dd:ee:ff" → six bytes; anything else nullopt.
    static std::optional<std::array<std::uint8_t, 6>> parseAddress(std::string_view text);
    // KEY=value lines of a uevent file.
    static std::map<std::string, std::string> parseUevent(std::string_view text);
    // A decimal or 0x-hexadecimal integer, blanks around it allowed.
    static std::optional<std::int64_t> parseInteger(std::string_view text);
    // Speed file contents: a positive Mb/s value; -1, 0 and the unsigned -1 mean none.
    static std::optional<std::uint64_t> parseSpeed(std::string_view text);

private:
    static bool safeName(std::string_view name);
    std::optional<std::string> read(std::string_view name, const char* file) const;
    // Duplex and carrier, which the full read and the quick link state share.
    void readLinkState(std::string_view name, SysNetDevice& d) const;

    std::filesystem::path root_;
};

}  // namespace kestrava
