#include "SpeedTest/HTTP/HTTPResponseHead.hpp"

#include "SpeedTest/HTTP/HTTPText.hpp"

#include <set>

namespace kestrava {

namespace {

std::vector<std::string_view> commaPieces(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end > start) pieces.push_back(text.substr(start, end - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pieces;
}

}  // namespace

std::optional<std::string> HTTPResponseHead::value(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (detail::equalsIgnoringCase(it->name, name)) return it->value;
    return std::nullopt;
}

bool HTTPResponseHead::isChunked() const {
    const auto encoding = value("Transfer-Encoding");
    if (!encoding) return false;
    const std::string lowered = detail::asciiLower(*encoding);
    const auto pieces = commaPieces(lowered);
    return !pieces.empty() && detail::trimSpacesTabs(pieces.back()) == "chunked";
}

std::optional<std::int64_t> HTTPResponseHead::contentLength() const {
    // Every Content-Length line counts: two that differ make the body's end
    // unknowable, so the length is invalid rather than the last one's.
    std::set<std::string_view> distinct;
    bool present = false;
    for (const HTTPHeader& header : headers) {
        if (!detail::equalsIgnoringCase(header.name, "Content-Length")) continue;
        present = true;
        for (std::string_view piece : commaPieces(detail::trimSpacesTabs(header.value)))
            distinct.insert(detail::trimSpacesTabs(piece));
    }
    if (!present) return std::nullopt;
    if (distinct.size() != 1) return std::nullopt;
    const auto number = detail::parseDecimal(*distinct.begin());
    if (!number || *number < 0) return std::nullopt;
    return number;
}

bool HTTPResponseHead::keepAlive() const {
    const std::string connection = detail::asciiLower(value("Connection").value_or(""));
    if (connection.find("close") != std::string::npos) return false;
    if (version == "HTTP/1.0") return connection.find("keep-alive") != std::string::npos;
    return true;
}

}  // namespace kestrava
