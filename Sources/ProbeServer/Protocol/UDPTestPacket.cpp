#include "ProbeServer/Protocol/UDPTestPacket.hpp"

#include <algorithm>

#include "ProbeServer/Protocol/KVTPServer.hpp"

namespace kestrava {

std::optional<UDPTestPacket> UDPTestPacket::parse(ByteView datagram) noexcept {
    if (datagram.size() < headerSize) return std::nullopt;
    const auto& tag = KVTPServer::Magic::testBytes;
    if (!std::equal(tag.begin(), tag.end(), datagram.begin())) return std::nullopt;
    return UDPTestPacket{SessionToken::load(datagram.data() + 4), BigEndian::load<std::uint32_t>(datagram.data() + 20),
                         BigEndian::load<std::uint64_t>(datagram.data() + 24)};
}

void UDPTestPacket::writeHeader(std::uint8_t* at) const noexcept {
    const auto& tag = KVTPServer::Magic::testBytes;
    std::copy(tag.begin(), tag.end(), at);
    BigEndian::store(at + 4, session.high);
    BigEndian::store(at + 12, session.low);
    BigEndian::store(at + 20, seq);
    BigEndian::store(at + 24, sentNs);
}

Bytes UDPTestPacket::bytes(std::size_t size) const {
    Bytes out(std::max(size, headerSize), 0);
    writeHeader(out.data());
    return out;
}

}  // namespace kestrava
