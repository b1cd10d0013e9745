#include "SpeedTest/Engine/Internet/URLReference.hpp"

namespace kestrava {

namespace {

// The host as a URL writes it: what may not stand in a URL percent-encoded
// again, as it was read.
std::string writtenHost(const std::string& host) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0x0F];
        }
    }
    return out;
}

std::string authority(const URL& url) {
    const std::string host = writtenHost(url.host);
    std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (url.port) text += ":" + std::to_string(*url.port);
    return text;
}

bool hasScheme(std::string_view reference) {
    const std::size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::size_t stop = reference.find_first_of("/?#");
    if (stop != std::string_view::npos && stop < colon) return false;
    const char first = reference[0];
    return (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
}

}  // namespace

std::string URLReference::removeDotSegments(std::string_view input) {
    std::string in(input), out;
    while (!in.empty()) {
        if (in.starts_with("../"))
            in.erase(0, 3);
        else if (in.starts_with("./"))
            in.erase(0, 2);
        else if (in.starts_with("/./"))
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.starts_with("/../") || in == "/..") {
            in = in.size() == 3 ? "/" : in.substr(3);
            const std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            const std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

std::string URLReference::text(const URL& url) {
    std::string text = url.scheme + "://" + authority(url) + url.path;
    if (url.query) text += "?" + *url.query;
    return text;
}

std::optional<URL> URLReference::resolve(const URL& base, std::string_view reference) {
    // Surrounding blanks are dropped, as a browser does with a header value.
    while (!reference.empty() && (reference.front() == ' ' || reference.front() == '\t')) reference.remove_prefix(1);
    while (!reference.empty() && (reference.back() == ' ' || reference.back() == '\t')) reference.remove_suffix(1);
    if (hasScheme(reference)) return URL::parse(reference);
    if (reference.starts_with("//")) return URL::parse(base.scheme + ":" + std::string(reference));

    std::string_view rest = reference;
    std::optional<std::string> fragment;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    std::optional<std::string> query;
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    std::string path;
    if (rest.empty()) {
        path = base.path;
        if (!query) query = base.query;
    } else if (rest.front() == '/') {
        path = removeDotSegments(rest);
    } else {
        const std::size_t slash = base.path.rfind('/');
        const std::string directory = slash == std::string::npos ? "/" : base.path.substr(0, slash + 1);
        path = removeDotSegments(directory + std::string(rest));
    }
    std::string text = base.scheme + "://" + authority(base) + path;
    if (query) text += "?" + *query;
    if (fragment) text += "#" + *fragment;
    // A reference without an authority stays on the base's host, whatever
    // that host holds.
    auto resolved = URL::parse(text);
    if (!resolved || resolved->host != base.host || resolved->port != base.port) return std::nullopt;
    return resolved;
}

}  // namespace kestrava
