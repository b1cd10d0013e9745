#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"

namespace kestrava {

namespace {
int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<KVTPSession> KVTPSession::fromHex(std::string_view text) noexcept {
    if (text.size() != 32) return std::nullopt;
    KVTPSession s;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        s.bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return s;
}

std::string KVTPSession::description() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace kestrava
