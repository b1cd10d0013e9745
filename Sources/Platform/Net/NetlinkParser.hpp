#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kestrava {

// Walks the byte streams the kernel's netlink sockets return. Every offset is
// checked against the end before it is read: a zero or overlong length ends
// the walk, and what was found before it stays.
struct NetlinkParser {
    NetlinkParser() = delete;

    using Bytes = std::span<const std::uint8_t>;

    // One message: its type, its flags and the bytes after the 16-byte header.
    using MessageVisitor = std::function<void(std::uint16_t type, std::uint16_t flags, Bytes payload)>;
    static void forEachMessage(Bytes buffer, const MessageVisitor& visit);

    // Attributes (rtattr) from the start of bytes: the type without the
    // nested/byte-order bits and the attribute's data.
    using AttributeVisitor = std::function<void(std::uint16_t type, Bytes data)>;
    static void forEachAttribute(Bytes bytes, const AttributeVisitor& visit);

    // The attributes after a fixed header of headerSize bytes (aligned to 4).
    static void forEachAttribute(Bytes payload, std::size_t headerSize, const AttributeVisitor& visit);

    static std::optional<std::uint32_t> u32(Bytes data);  // host order
    static std::optional<std::uint64_t> u64(Bytes data);  // host order
    // Four bytes in network order as a host-order value.
    static std::optional<std::uint32_t> ipv4(Bytes data);
    // Text up to the first zero byte.
    static std::string text(Bytes data);

    static constexpr std::size_t align(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
};

}  // namespace kestrava
