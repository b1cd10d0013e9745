#include "LanCore/Address/MACAddress.hpp"

#include "Base/DecodingError.hpp"
#include "Base/TextTrim.hpp"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kestrava {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One group: one or two characters read as a base-16 byte. A leading "+" is
// admitted, as the platform's integer parsing does ("+A" is 0x0A).
std::optional<std::uint8_t> parseGroup(std::string_view part) noexcept {
    if (part.empty() || part.size() > 2) return std::nullopt;
    if (part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
        const int v = hexValue(c);
        if (v < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(v);
    }
    return static_cast<std::uint8_t>(value);
}

std::string hexDigits(const std::uint8_t* bytes, std::size_t count, char separator) {
    std::string s;
    s.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        if (i && separator) s += separator;
        s += kHex[bytes[i] >> 4];
        s += kHex[bytes[i] & 0x0F];
    }
    return s;
}

}  // namespace

std::optional<MACAddress> MACAddress::fromBytes(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() != 6) return std::nullopt;
    MACAddress m;
    for (std::size_t i = 0; i < 6; ++i) m.bytes[i] = bytes[i];
    return m;
}

std::optional<MACAddress> MACAddress::parse(std::string_view text) noexcept {
    text = trimSpacesAndTabs(text);
    std::string_view parts[6];
    int count = 0;
    std::string compact;
    if (text.find_first_of(":-") != std::string_view::npos) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t sep = text.find_first_of(":-", start);
            if (sep == std::string_view::npos) sep = text.size();
            if (sep > start) {
                if (count == 6) return std::nullopt;
                parts[count++] = text.substr(start, sep - start);
            }
            start = sep + 1;
        }
        if (count != 6) return std::nullopt;
    } else {
        for (char c : text)
            if (c != '.') compact += c;
        if (compact.size() != 12) return std::nullopt;
        const std::string_view all = compact;
        for (int i = 0; i < 6; ++i) parts[i] = all.substr(static_cast<std::size_t>(i) * 2, 2);
    }
    MACAddress m;
    for (int i = 0; i < 6; ++i) {
        auto b = parseGroup(parts[i]);
        if (!b) return std::nullopt;
        m.bytes[static_cast<std::size_t>(i)] = *b;
    }
    return m;
}

std::string MACAddress::description() const { return hexDigits(bytes.data(), bytes.size(), ':'); }
std::string MACAddress::hexString() const { return hexDigits(bytes.data(), bytes.size(), 0); }
std::string MACAddress::ouiPrefix() const { return hexDigits(bytes.data(), 3, 0); }

std::ostream& operator<<(std::ostream& out, const MACAddress& address) { return out << address.description(); }

void to_json(nlohmann::json& j, const MACAddress& address) { j = address.description(); }

void from_json(const nlohmann::json& j, MACAddress& address) {
    if (!j.is_string()) throw DecodingError("MAC inválido: " + j.dump());
    const auto& text = j.get_ref<const std::string&>();
    auto parsed = MACAddress::parse(text);
    if (!parsed) throw DecodingError("MAC inválido: " + text);
    address = *parsed;
}

}  // namespace kestrava
