#include "ProbeServer/Protocol/DataHello.hpp"

namespace kestrava {

std::optional<DataHello> DataHello::parse(ByteView bytes) noexcept {
    if (bytes.size() != wireSize) return std::nullopt;
    const std::uint8_t direction = bytes[16];
    if (direction > 1) return std::nullopt;
    return DataHello{SessionToken::load(bytes.data()), static_cast<DataDirection>(direction),
                     BigEndian::load<std::uint16_t>(bytes.data() + 17)};
}

Bytes DataHello::bytes() const {
    Bytes out;
    out.reserve(wireSize);
    session.append(out);
    out.push_back(static_cast<std::uint8_t>(direction));
    BigEndian::append(out, stream);
    return out;
}

}  // namespace kestrava
