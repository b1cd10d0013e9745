#include "ProbeServer/Protocol/SessionToken.hpp"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <sys/random.h>

namespace kestrava {

SessionToken SessionToken::random() {
    std::uint64_t words[2];
    auto* out = reinterpret_cast<unsigned char*>(words);
    std::size_t filled = 0;
    while (filled < sizeof(words)) {
        ssize_t n = ::getrandom(out + filled, sizeof(words) - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // No token is better than a guessable one.
            throw std::runtime_error("Não foi possível gerar o token da sessão.");
        }
        filled += static_cast<std::size_t>(n);
    }
    return SessionToken{words[0], words[1]};
}

std::string SessionToken::description() const {
    char text[33];
    std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return std::string(text, 32);
}

std::array<std::uint8_t, SessionToken::wireSize> SessionToken::bytes() const noexcept {
    std::array<std::uint8_t, wireSize> out{};
    BigEndian::store(out.data(), high);
    BigEndian::store(out.data() + 8, low);
    return out;
}

void SessionToken::append(Bytes& out) const {
    BigEndian::append(out, high);
    BigEndian::append(out, low);
}

SessionToken SessionToken::load(const std::uint8_t* at) noexcept {
    return SessionToken{BigEndian::load<std::uint64_t>(at), BigEndian::load<std::uint64_t>(at + 8)};
}

}  // namespace kestrava
