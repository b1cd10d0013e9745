#pragma once
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <netinet/in.h>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// An IPv4 address in host order, first octet in the top byte (10.1.2.3 is
// 0x0A010203). Equality, hashing and ordering use raw alone.
struct IPv4Address {
    std::uint32_t raw = 0;

    constexpr IPv4Address() noexcept = default;
    constexpr explicit IPv4Address(std::uint32_t value) noexcept : raw(value) {}
    constexpr IPv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept
        : raw((std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | std::uint32_t{d}) {}
    // From a socket address field (network byte order).
    explicit IPv4Address(in_addr address) noexcept;

    // Dotted text: spaces and tabs around it are ignored (line breaks are not);
    // exactly four parts of one to three ASCII digits, each up to 255, leading
    // zeros read as decimal. nullopt on anything else.
    static std::optional<IPv4Address> parse(std::string_view text) noexcept;

    static const IPv4Address any;        // 0.0.0.0
    static const IPv4Address broadcast;  // 255.255.255.255

    constexpr std::array<std::uint8_t, 4> octets() const noexcept {
        return {static_cast<std::uint8_t>(raw >> 24), static_cast<std::uint8_t>(raw >> 16),
                static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw)};
    }
    in_addr inAddr() const noexcept;
    // IPv4 socket address for the port, address and port in network order.
    sockaddr_in socketAddress(std::uint16_t port) const noexcept;

    std::string description() const;
    // "1.0.168.192.in-addr.arpa" for 192.168.0.1.
    std::string reversePointerName() const;

    constexpr bool isLoopback() const noexcept { return (raw >> 24) == 127; }
    constexpr bool isLinkLocal() const noexcept { return (raw >> 16) == 0xA9FE; }
    constexpr bool isMulticast() const noexcept { return (raw >> 28) == 0xE; }
    constexpr bool isUnspecified() const noexcept { return raw == 0; }
    // 10/8, 172.16/12, 192.168/16 and the carrier-grade 100.64/10.
    constexpr bool isPrivate() const noexcept {
        return (raw >> 24) == 10 || (raw >> 20) == 0xAC1 || (raw >> 16) == 0xC0A8 || (raw >> 22) == (0x6440 >> 6);
    }

    friend constexpr bool operator==(IPv4Address, IPv4Address) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(IPv4Address a, IPv4Address b) noexcept { return a.raw <=> b.raw; }
};

inline constexpr IPv4Address IPv4Address::any{0u};
inline constexpr IPv4Address IPv4Address::broadcast{0xFFFF'FFFFu};

std::ostream& operator<<(std::ostream& out, IPv4Address address);

// JSON: the dotted text. A bad text throws DecodingError "IPv4 inválido: " + text.
void to_json(nlohmann::json& j, const IPv4Address& address);
void from_json(const nlohmann::json& j, IPv4Address& address);

}  // namespace kestrava

template <>
struct std::hash<kestrava::IPv4Address> {
    std::size_t operator()(kestrava::IPv4Address a) const noexcept { return std::hash<std::uint32_t>{}(a.raw); }
};
