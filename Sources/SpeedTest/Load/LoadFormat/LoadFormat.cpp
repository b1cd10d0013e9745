#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"

#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

std::string LoadFormat::count(std::int64_t n) { return Fmt::integer(n); }

std::string LoadFormat::list(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    std::string out = items.front();
    for (std::size_t i = 1; i < items.size(); ++i) out += (i + 1 == items.size() ? " e " : ", ") + items[i];
    return out;
}

std::string LoadFormat::rate(double perSecond) { return Fmt::number(perSecond, perSecond < 1 ? 1 : 0); }

std::string LoadFormat::bytes(std::int64_t n) {
    if (n == 0) return "vazia";
    if (n <= 1023) return std::to_string(n) + " B";
    // The byte unit spelt as the other byte counts of the program ("kB").
    if (n <= 1'048'575) return std::to_string(n / 1024) + " kB";
    return std::to_string(n / 1'048'576) + " MB";
}

std::string LoadFormat::kbps(std::int64_t n) {
    if (n == 0) return "sem limite";
    if (n <= 999) return std::to_string(n) + " kbit/s";
    return Fmt::number(static_cast<double>(n) / 1000.0, n % 1000 == 0 ? 0 : 1) + " Mbit/s";
}

std::string LoadFormat::duration(std::int64_t m) {
    if (m == 0) return "24 h (máximo)";
    if (m <= 59) return std::to_string(m) + " min";
    if (m % 60 == 0) return std::to_string(m / 60) + " h";
    return std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
}

std::string LoadFormat::upperFirst(std::string text) {
    if (text.empty()) return text;
    if (text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    } else if (static_cast<unsigned char>(text[0]) == 0xC3 && text.size() > 1) {
        // Two-byte à…þ to À…Þ, leaving ÷.
        const auto c = static_cast<unsigned char>(text[1]);
        if (c >= 0xA0 && c <= 0xBE && c != 0xB7) text[1] = static_cast<char>(c - 0x20);
    }
    return text;
}

}  // namespace kestrava
