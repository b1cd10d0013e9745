#include "ProbeServer/Protocol/ControlFrame.hpp"

namespace kestrava {

Bytes ControlFrame::encode(ByteView body) {
    Bytes out;
    out.reserve(headerSize + body.size());
    BigEndian::append(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace kestrava
