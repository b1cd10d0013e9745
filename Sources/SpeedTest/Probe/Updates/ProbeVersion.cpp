#include "SpeedTest/Probe/Updates/ProbeVersion.hpp"

#include <charconv>
#include <vector>

namespace kestrava {

namespace {

std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::optional<std::int64_t> number(std::string_view part) noexcept {
    if (part.empty()) return std::nullopt;
    for (const char c : part)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return value;
}

std::optional<ProbeVersion::Parsed> parseText(std::string_view text) noexcept {
    using Parsed = ProbeVersion::Parsed;
    try {
        const auto head = pieces(text, "-+");
        if (head.empty()) return std::nullopt;
        const auto parts = pieces(head.front(), ".");
        if (parts.empty()) return std::nullopt;
        const auto major = number(parts[0]);
        if (!major) return std::nullopt;
        if (parts.size() == 1) return Parsed{*major, 0, 0};
        const auto minor = number(parts[1]);
        if (!minor) return std::nullopt;
        if (parts.size() == 2) return Parsed{*major, *minor, 0};
        const auto patch = number(parts[2]);
        if (!patch) return std::nullopt;
        return Parsed{*major, *minor, *patch};
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ProbeVersion::Parsed> ProbeVersion::parse(const std::optional<std::string>& text) noexcept {
    if (!text) return std::nullopt;
    return parseText(*text);
}

bool ProbeVersion::isNewer(const std::optional<std::string>& a, const std::optional<std::string>& b) noexcept {
    const auto pa = parse(a), pb = parse(b);
    return pa && pb && *pa > *pb;
}

}  // namespace kestrava
