#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"

#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

std::vector<std::uint8_t> KVTPPreamble::opening(char type) {
    std::vector<std::uint8_t> out(KVTP::preamble.begin(), KVTP::preamble.end());
    out.push_back(static_cast<std::uint8_t>(type));
    return out;
}

std::vector<std::uint8_t> KVTPPreamble::data(const KVTPSession& session, SpeedDirection direction,
                                             std::uint16_t stream) {
    std::vector<std::uint8_t> out = opening('D');
    out.reserve(28);
    out.insert(out.end(), session.bytes.begin(), session.bytes.end());
    out.push_back(direction == SpeedDirection::download ? 0 : 1);
    kvtp::BigEndian::append(stream, out);
    return out;
}

}  // namespace kestrava
