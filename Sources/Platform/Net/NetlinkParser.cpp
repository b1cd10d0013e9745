#include "Platform/Net/NetlinkParser.hpp"

#include <cstring>

namespace kestrava {

namespace {
constexpr std::size_t messageHeader = 16;   // nlmsghdr
constexpr std::size_t attributeHeader = 4;  // rtattr
constexpr std::uint16_t typeMask = 0x3FFF;  // drops NLA_F_NESTED and NLA_F_NET_BYTEORDER

std::uint16_t load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
}  // namespace

void NetlinkParser::forEachMessage(Bytes buffer, const MessageVisitor& visit) {
    std::size_t offset = 0;
    while (buffer.size() - offset >= messageHeader) {
        const std::uint8_t* head = buffer.data() + offset;
        const std::uint32_t length = load32(head);
        if (length < messageHeader || length > buffer.size() - offset) return;
        visit(load16(head + 4), load16(head + 6), buffer.subspan(offset + messageHeader, length - messageHeader));
        const std::size_t step = align(length);
        if (step >= buffer.size() - offset) return;
        offset += step;
    }
}

void NetlinkParser::forEachAttribute(Bytes bytes, const AttributeVisitor& visit) {
    std::size_t offset = 0;
    while (bytes.size() - offset >= attributeHeader) {
        const std::uint8_t* head = bytes.data() + offset;
        const std::uint16_t length = load16(head);
        if (length < attributeHeader || length > bytes.size() - offset) return;
        visit(static_cast<std::uint16_t>(load16(head + 2) & typeMask),
              bytes.subspan(offset + attributeHeader, length - attributeHeader));
        const std::size_t step = align(length);
        if (step >= bytes.size() - offset) return;
        offset += step;
    }
}

void NetlinkParser::forEachAttribute(Bytes payload, std::size_t headerSize, const AttributeVisitor& visit) {
    const std::size_t start = align(headerSize);
    if (payload.size() < start) return;
    forEachAttribute(payload.subspan(start), visit);
}

std::optional<std::uint32_t> NetlinkParser::u32(Bytes data) {
    if (data.size() < 4) return std::nullopt;
    return load32(data.data());
}

std::optional<std::uint64_t> NetlinkParser::u64(Bytes data) {
    if (data.size() < 8) return std::nullopt;
    std::uint64_t v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

std::optional<std::uint32_t> NetlinkParser::ipv4(Bytes data) {
    if (data.size() < 4) return std::nullopt;
    return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) |
           std::uint32_t{data[3]};
}

std::string NetlinkParser::text(Bytes data) {
    std::size_t n = 0;
    while (n < data.size() && data[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(data.data()), n);
}

}  // namespace kestrava
