#include "LanCore/Address/IPv4Address.hpp"

#include "Base/DecodingError.hpp"
#include "Base/TextTrim.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kestrava {

IPv4Address::IPv4Address(in_addr address) noexcept : raw(ntohl(address.s_addr)) {}

std::optional<IPv4Address> IPv4Address::parse(std::string_view text) noexcept {
    text = trimSpacesAndTabs(text);
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (++parts > 4 || part.empty() || part.size() > 3) return std::nullopt;
        unsigned octet = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            octet = octet * 10 + static_cast<unsigned>(c - '0');
        }
        if (octet > 255) return std::nullopt;
        value = (value << 8) | octet;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts != 4) return std::nullopt;
    return IPv4Address(value);
}

in_addr IPv4Address::inAddr() const noexcept {
    in_addr a{};
    a.s_addr = htonl(raw);
    return a;
}

sockaddr_in IPv4Address::socketAddress(std::uint16_t port) const noexcept {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = inAddr();
    return sa;
}

std::string IPv4Address::description() const {
    const auto o = octets();
    std::string s;
    s.reserve(15);
    for (int i = 0; i < 4; ++i) {
        if (i) s += '.';
        s += std::to_string(o[i]);
    }
    return s;
}

std::string IPv4Address::reversePointerName() const {
    const auto o = octets();
    return std::to_string(o[3]) + "." + std::to_string(o[2]) + "." + std::to_string(o[1]) + "." + std::to_string(o[0]) +
           ".in-addr.arpa";
}

std::ostream& operator<<(std::ostream& out, IPv4Address address) { return out << address.description(); }

void to_json(nlohmann::json& j, const IPv4Address& address) { j = address.description(); }

void from_json(const nlohmann::json& j, IPv4Address& address) {
    if (!j.is_string()) throw DecodingError("IPv4 inválido: " + j.dump());
    const auto& text = j.get_ref<const std::string&>();
    auto parsed = IPv4Address::parse(text);
    if (!parsed) throw DecodingError("IPv4 inválido: " + text);
    address = *parsed;
}

}  // namespace kestrava
