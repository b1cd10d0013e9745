#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"

#include "Base/TextTrim.hpp"
#include "LanCore/Formatting/Fmt.hpp"

namespace kestrava {

namespace {

using Kind = ProbeText::Interface::Kind;

// Byte length of the white-space character at `i`, 0 when there is none:
// ASCII white space and the Unicode White_Space characters in UTF-8.
std::size_t whiteSpaceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    auto byte = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(1) == 0x80) {
        const auto b = byte(2);
        if ((b >= 0x80 && b <= 0x8A) || b == 0xA8 || b == 0xA9 || b == 0xAF) return 3;  // U+2000…200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Removes every white-space run followed by a parenthesised part, the way
// the pattern \s*\([^)]*\) would, in one pass.
std::string withoutParentheses(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        while (j < s.size()) {
            const auto n = whiteSpaceAt(s, j);
            if (n == 0) break;
            j += n;
        }
        if (j < s.size() && s[j] == '(') {
            const auto close = s.find(')', j + 1);
            if (close == std::string_view::npos) {
                // No later part can close either.
                out.append(s.substr(i));
                break;
            }
            i = close + 1;
            continue;
        }
        if (j == i) j = i + 1;
        out.append(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole piece like 22H2 or 24H2.
bool isHalfYearTag(std::string_view piece) {
    return piece.size() == 4 && isDigit(piece[0]) && isDigit(piece[1]) && piece[2] == 'H' && isDigit(piece[3]);
}

}  // namespace

// A fact the probe sent empty (or as white space) is as good as missing: no
// text is built on it.
bool ProbeText::said(const std::optional<std::string>& fact) { return fact && !trimSpacesAndTabs(*fact).empty(); }

std::string ProbeText::joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += with;
        out += parts[i];
    }
    return out;
}

std::optional<std::string> ProbeText::link(const Interface& interface) {
    std::optional<std::string> speed;
    if (const auto bits = interface.linkBitsPerSecond()) speed = Fmt::linkSpeed(*bits);
    if (interface.kind == Kind::wifi) return "Wi-Fi";
    if (interface.kind == Kind::ethernet) return speed ? "cabo " + *speed : "cabo";
    return speed;
}

std::string ProbeText::detailsHelp(const Info& info) {
    std::vector<std::string> facts{info.displayName()};
    if (said(info.os)) facts.push_back(*info.os);
    if (said(info.version)) facts.push_back("Kestrava Probe " + *info.version);
    if (const auto facing = info.facingInterface()) {
        if (said(facing->adapter)) facts.push_back(*facing->adapter);
        if (auto l = link(*facing)) facts.push_back(std::move(*l));
    }
    if (said(info.cpuModel)) facts.push_back(*info.cpuModel);
    return joined(facts) + ". Clique para ver os detalhes.";
}

std::optional<std::string> ProbeText::shortSystem(std::string_view os) {
    const std::string rest = withoutParentheses(os);
    std::string out;
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto end = rest.find(' ', start);
        if (end == std::string::npos) end = rest.size();
        const std::string_view piece(rest.data() + start, end - start);
        if (!piece.empty() && !isHalfYearTag(piece)) {
            if (!out.empty()) out += ' ';
            out += piece;
        }
        start = end + 1;
    }
    const auto trimmed = trimSpacesAndTabs(out);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::vector<std::vector<std::string>> ProbeText::factVariants(const Info& info, const DiscoveredProbe& probe) {
    const std::string address = probe.address.description();
    std::optional<std::string> linkText;
    if (const auto facing = info.facingInterface()) linkText = link(*facing);
    std::optional<std::string> system;
    if (info.os)
        system = shortSystem(*info.os);
    else if (probe.os)
        system = shortSystem(*probe.os);

    std::vector<std::vector<std::string>> variants;
    std::vector<std::string> longest;
    if (system) longest.push_back(*system);
    longest.push_back(address);
    if (linkText) longest.push_back(*linkText);
    variants.push_back(std::move(longest));
    if (system) {
        std::vector<std::string> shorter{address};
        if (linkText) shorter.push_back(*linkText);
        variants.push_back(std::move(shorter));
    }
    if (linkText) variants.push_back({address});
    return variants;
}

std::string ProbeText::peerLine(const Info& info) {
    std::vector<std::string> parts;
    if (said(info.os)) parts.push_back(*info.os);
    if (const auto facing = info.facingInterface()) {
        if (said(facing->adapter))
            parts.push_back(*facing->adapter);
        else if (said(facing->name))
            parts.push_back(*facing->name);
        const auto bits = facing->linkBitsPerSecond();
        const std::string speed = bits ? Fmt::linkSpeed(*bits) : std::string();
        std::string text = speed;
        // A link of another kind is named by its speed alone: "outra" says nothing of it.
        if (facing->kind && *facing->kind != Kind::other) {
            const char* word = *facing->kind == Kind::ethernet ? "cabo" : "Wi-Fi";
            text = speed.empty() ? std::string(word) : speed + " (" + word + ")";
        }
        if (!text.empty()) parts.push_back(std::move(text));
    }
    if (info.address) parts.push_back(info.address->description());
    return joined(parts);
}

}  // namespace kestrava
