#include "ProbeServer/Protocol/LoadHello.hpp"

namespace kestrava {

std::optional<LoadHello> LoadHello::parse(ByteView bytes) noexcept {
    if (bytes.size() != wireSize) return std::nullopt;
    return LoadHello{SessionToken::load(bytes.data()), BigEndian::load<std::uint32_t>(bytes.data() + 16)};
}

Bytes LoadHello::bytes() const {
    Bytes out;
    out.reserve(wireSize);
    session.append(out);
    BigEndian::append(out, connection);
    return out;
}

}  // namespace kestrava
