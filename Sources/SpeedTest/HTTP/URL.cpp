#include "SpeedTest/HTTP/URL.hpp"

namespace kestrava {

namespace {

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Printable ASCII that may appear in a URL as written (RFC 3986, plus "%").
bool isURLCharacter(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}': return false;
    default: return true;
    }
}

int hexValue(char c) noexcept {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const int byte = high * 16 + low;
        if (byte <= 0x20 || byte == 0x7F) return std::nullopt;  // no host holds controls or blanks
        // Nor a delimiter: written out again it would end the host early
        // ("a%40b" would become user "a" at host "b").
        if (std::string_view("@/#?:[]\\%").find(static_cast<char>(byte)) != std::string_view::npos) return std::nullopt;
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    for (char c : text)
        if (!isURLCharacter(c)) return std::nullopt;

    URL url;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) != "//") return std::nullopt;  // only URLs with an authority
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));

    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
        }
    } else if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    // Colons belong to a bracketed address only, brackets to none inside.
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    if ((authority.empty() || authority.front() != '[') && host.find(':') != std::string_view::npos)
        return std::nullopt;
    if (!port.empty()) {
        if (port.size() > 9) return std::nullopt;
        std::uint32_t value = 0;
        for (char c : port) {
            if (!isDigit(c)) return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        url.port = value;
    }
    auto decoded = percentDecoded(host);
    if (!decoded) return std::nullopt;
    url.host = std::move(*decoded);
    return url;
}

std::string URL::requestTarget() const {
    std::string target = path.empty() ? std::string("/") : path;
    if (query) target += "?" + *query;
    return target;
}

}  // namespace kestrava
