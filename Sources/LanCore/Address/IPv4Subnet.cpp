#include "LanCore/Address/IPv4Subnet.hpp"

#include "Base/DecodingError.hpp"

#include <bit>
#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

namespace kestrava {

namespace {

std::uint32_t maskOfPrefix(int prefixLength) noexcept {
    if (prefixLength >= 32) return 0xFFFF'FFFFu;
    if (prefixLength <= 0) return 0;
    return ~std::uint32_t{0} << (32 - prefixLength);
}

// Decimal integer with an optional sign and digits only, like the platform's
// integer parsing; nullopt when it is not one or does not fit.
std::optional<long long> parseInteger(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value > 9'223'372'036'854'775'807ull + (negative ? 1u : 0u)) return std::nullopt;
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
}

}  // namespace

IPv4Subnet::IPv4Subnet(IPv4Address address, int prefixLength) noexcept
    : address(address), netmask(IPv4Address(maskOfPrefix(prefixLength))) {}

std::optional<IPv4Subnet> IPv4Subnet::parse(std::string_view cidr) noexcept {
    std::string_view parts[2];
    int count = 0;
    std::size_t start = 0;
    while (start <= cidr.size()) {
        std::size_t slash = cidr.find('/', start);
        if (slash == std::string_view::npos) slash = cidr.size();
        if (slash > start) {
            if (count == 2) return std::nullopt;
            parts[count++] = cidr.substr(start, slash - start);
        }
        start = slash + 1;
    }
    if (count != 2) return std::nullopt;
    auto address = IPv4Address::parse(parts[0]);
    if (!address) return std::nullopt;
    if (auto prefix = parseInteger(parts[1])) {
        if (*prefix >= 0 && *prefix <= 32) return IPv4Subnet(*address, static_cast<int>(*prefix));
    }
    auto mask = IPv4Address::parse(parts[1]);
    if (!mask || !isContiguous(*mask)) return std::nullopt;
    return IPv4Subnet(*address, *mask);
}

bool IPv4Subnet::isContiguous(IPv4Address mask) noexcept { return (mask.raw | (mask.raw - 1u)) == 0xFFFF'FFFFu; }

int IPv4Subnet::prefixLength() const noexcept { return std::popcount(netmask.raw); }

std::int64_t IPv4Subnet::hostCount() const noexcept {
    const int p = prefixLength();
    if (p == 32) return 1;
    if (p == 31) return 2;
    return static_cast<std::int64_t>(~netmask.raw) - 1;
}

IPv4Address IPv4Subnet::firstHost() const noexcept {
    if (prefixLength() >= 31) return network();
    return IPv4Address(network().raw + 1);
}

IPv4Address IPv4Subnet::lastHost() const noexcept {
    if (prefixLength() >= 31) return broadcast();
    return IPv4Address(broadcast().raw - 1);
}

std::vector<IPv4Address> IPv4Subnet::scanRange(std::int64_t limit) const {
    const int p = prefixLength();
    std::vector<IPv4Address> out;
    auto appendRange = [&out](std::uint32_t from, std::uint32_t to) {
        if (from > to) return;
        out.reserve(static_cast<std::size_t>(to - from) + 1);
        for (std::uint32_t a = from;; ++a) {
            out.emplace_back(a);
            if (a == to) break;
        }
    };
    if (p == 32 && limit >= 1) return {network()};
    if (p == 31 && limit >= 2) return {network(), broadcast()};
    if (p <= 30 && limit >= hostCount()) {
        appendRange(firstHost().raw, lastHost().raw);
        return out;
    }
    if (limit < 1) return out;
    const int b = 63 - std::countl_zero(static_cast<std::uint64_t>(limit));
    const int blockPrefix = b < 9 ? 24 : (b <= 10 ? 32 - b : 22);
    const IPv4Subnet block(address, blockPrefix);
    appendRange(block.network().raw + 1, block.broadcast().raw - 1);
    return out;
}

std::string IPv4Subnet::description() const { return network().description() + "/" + std::to_string(prefixLength()); }

std::ostream& operator<<(std::ostream& out, const IPv4Subnet& subnet) { return out << subnet.description(); }

void to_json(nlohmann::json& j, const IPv4Subnet& subnet) {
    j = nlohmann::json{{"address", subnet.address}, {"netmask", subnet.netmask}};
}

void from_json(const nlohmann::json& j, IPv4Subnet& subnet) {
    if (!j.is_object()) throw DecodingError("Sub-rede inválida: " + j.dump());
    auto field = [&j](const char* key) {
        auto it = j.find(key);
        if (it == j.end()) throw DecodingError(std::string("Sub-rede inválida: falta \"") + key + "\"");
        return it->get<IPv4Address>();
    };
    IPv4Subnet s;
    s.address = field("address");
    s.netmask = field("netmask");
    subnet = s;
}

}  // namespace kestrava
