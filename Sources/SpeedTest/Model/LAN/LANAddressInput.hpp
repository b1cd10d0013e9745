#pragma once
#include "LanCore/Address/IPv4Address.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The rules of the server address field: the leading octets of this
// computer's subnet are fixed and only the rest is typed (suffix form), or
// the whole address is typed (full form).
struct LANAddressInput {
    LANAddressInput() = delete;

    // Whole octets of the prefix, 1 to 3.
    static int fixedOctetCount(const IPv4Subnet& subnet);
    // "192.168.1." for 192.168.1.23/24.
    static std::string prefix(const IPv4Subnet& subnet);
    // The octets after the fixed ones ("50", "1.50"); no check that the address is inside.
    static std::string suffix(IPv4Address address, const IPv4Subnet& subnet);
    // A complete address, or with a subnet the typed suffix under its prefix.
    static std::optional<IPv4Address> parse(std::string_view text, const std::optional<IPv4Subnet>& subnet);
    // 1 to 65535, an optional "+", white space around ignored.
    static std::optional<std::uint16_t> parsePort(std::string_view text);
    // What to show under the field, or none when the input is usable.
    static std::optional<std::string> issue(std::string_view address, bool fullAddress, std::string_view port,
                                            const std::optional<NetworkContext>& context);
};

}  // namespace kestrava
