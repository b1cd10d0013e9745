#include "SpeedTest/HTTP/HTTPText.hpp"

#include "Platform/UTF8.hpp"

#include <limits>

namespace kestrava::detail {

namespace {

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::int64_t> parseInteger(std::string_view text, int base) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulated negatively so that the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (value < (lowest + digit) / base) return std::nullopt;
        value = value * base - digit;
    }
    if (negative) return value;
    if (value == lowest) return std::nullopt;
    return -value;
}

}  // namespace

std::string_view trimSpacesTabs(std::string_view text) noexcept {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string decodeUTF8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t cp = 0;
        const std::size_t length = UTF8::sequence(bytes, i, cp);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string decodeUTF8Lossy(std::span<const std::uint8_t> bytes) {
    return decodeUTF8Lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        std::uint32_t cp = 0;
        const std::size_t length = UTF8::sequence(text, i, cp);
        i += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, i));
}

std::optional<std::int64_t> parseDecimal(std::string_view text) noexcept { return parseInteger(text, 10); }

std::optional<std::int64_t> parseHexadecimal(std::string_view text) noexcept { return parseInteger(text, 16); }

}  // namespace kestrava::detail
