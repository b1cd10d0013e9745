#include "SpeedTest/HTTP/HTTPResponseParser.hpp"

#include "SpeedTest/HTTP/HTTPText.hpp"

#include <algorithm>

namespace kestrava {

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view asText(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct StatusLine {
    std::string_view version, code, reason;
    int parts = 0;
};

// At most three parts: runs of spaces between the first two are skipped; the
// third is everything after the space that ends the second.
StatusLine splitStatusLine(std::string_view line) {
    StatusLine out;
    std::size_t i = 0;
    std::string_view* fields[2] = {&out.version, &out.code};
    for (auto* field : fields) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size()) return out;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        *field = line.substr(start, i - start);
        ++out.parts;
    }
    if (i < line.size()) {
        std::string_view rest = line.substr(i + 1);
        if (!rest.empty()) {
            out.reason = rest;
            ++out.parts;
        }
    }
    return out;
}

}  // namespace

HTTPResponseParser::HTTPResponseParser(std::int64_t collectLimit, bool isHeadRequest)
    : collectLimit_(std::max<std::int64_t>(collectLimit, 0)), isHeadRequest_(isHeadRequest) {}

HTTPResponseParser::Fed HTTPResponseParser::feed(std::span<const std::uint8_t> block) {
    Fed fed;
    const auto size = static_cast<std::int64_t>(block.size());
    std::int64_t i = 0;
    while (i < size && state_ != State::complete) {
        switch (state_) {
        case State::head: {
            const std::uint8_t byte = block[static_cast<std::size_t>(i++)];
            if (headBytes_.size() >= maxHeadBytes) throw HTTPParseError(HTTPParseError::Kind::headerTooLarge);
            headBytes_.push_back(byte);
            if (byte != CR && byte != LF) headHasContent_ = true;
            if (byte == LF && endsHead()) finishHead();
            break;
        }
        case State::chunkSize: {
            const std::uint8_t byte = block[static_cast<std::size_t>(i++)];
            if (byte == LF) {
                const std::int64_t chunk = parseChunkSize(line_);
                line_.clear();
                if (chunk == 0) {
                    state_ = State::trailers;
                } else {
                    state_ = State::chunkData;
                    remaining_ = chunk;
                }
            } else {
                if (line_.size() >= maxChunkLine)
                    throw HTTPParseError(HTTPParseError::Kind::invalidChunk, "linha longa");
                line_.push_back(byte);
            }
            break;
        }
        case State::chunkDataEnd: {
            const std::uint8_t byte = block[static_cast<std::size_t>(i++)];
            if (byte == LF) {
                if (line_.empty() || (line_.size() == 1 && line_[0] == CR)) {
                    line_.clear();
                    state_ = State::chunkSize;
                } else {
                    throw HTTPParseError(HTTPParseError::Kind::invalidChunk, detail::decodeUTF8Lossy(line_));
                }
            } else {
                if (line_.size() >= 2)
                    throw HTTPParseError(HTTPParseError::Kind::invalidChunk, "fim de bloco sem CRLF");
                line_.push_back(byte);
            }
            break;
        }
        case State::trailers: {
            const std::uint8_t byte = block[static_cast<std::size_t>(i++)];
            if (byte == LF) {
                const bool empty = line_.empty() || (line_.size() == 1 && line_[0] == CR);
                line_.clear();
                if (empty) state_ = State::complete;  // trailer fields themselves are dropped
            } else {
                if (line_.size() >= maxTrailerLine) throw HTTPParseError(HTTPParseError::Kind::headerTooLarge);
                line_.push_back(byte);
            }
            break;
        }
        case State::fixed:
        case State::chunkData: {
            const std::int64_t n = std::min(size - i, remaining_);
            takeBody(block.data() + i, n);
            fed.body += n;
            i += n;
            if (n == remaining_) {
                remaining_ = 0;
                state_ = state_ == State::fixed ? State::complete : State::chunkDataEnd;
            } else {
                remaining_ -= n;
            }
            break;
        }
        case State::untilClose: {
            const std::int64_t n = size - i;
            takeBody(block.data() + i, n);
            fed.body += n;
            i += n;
            break;
        }
        case State::complete: break;
        }
    }
    fed.consumed = i;
    return fed;
}

std::int64_t HTTPResponseParser::takeBody(const std::uint8_t* data, std::int64_t available) {
    const auto room = collectLimit_ - static_cast<std::int64_t>(collected_.size());
    const std::int64_t keep = std::min(room, available);
    if (keep > 0) collected_.insert(collected_.end(), data, data + keep);
    bodyBytes_ += available;
    return available;
}

bool HTTPResponseParser::endsHead() const noexcept {
    // Blank lines before the status line do not end a head.
    if (!headHasContent_) return false;
    const auto& bytes = headBytes_;
    const std::size_t n = bytes.size();
    if (n < 2) return false;
    return bytes[n - 2] == LF || (bytes[n - 2] == CR && n > 2 && bytes[n - 3] == LF);
}

void HTTPResponseParser::finishHead() {
    std::vector<std::string> lines;
    {
        const std::string_view all = asText(headBytes_);
        std::size_t start = 0;
        while (true) {
            const std::size_t lf = all.find('\n', start);
            std::string_view piece =
                all.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
            if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
            lines.push_back(detail::decodeUTF8Lossy(piece));
            if (lf == std::string_view::npos) break;
            start = lf + 1;
        }
    }
    headBytes_.clear();
    headHasContent_ = false;

    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size()) throw HTTPParseError(HTTPParseError::Kind::malformedStatusLine, "");

    const std::string& statusText = lines[first];
    const StatusLine status = splitStatusLine(statusText);
    std::optional<std::int64_t> code;
    if (status.parts >= 2 && status.version.starts_with("HTTP/")) code = detail::parseDecimal(status.code);
    if (!code || *code < 100 || *code > 999)
        throw HTTPParseError(HTTPParseError::Kind::malformedStatusLine, statusText);

    HTTPResponseHead head;
    head.version = std::string(status.version);
    head.status = *code;
    head.reason = std::string(status.reason);
    for (std::size_t k = first + 1; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (line.empty()) continue;
        if (isBlank(line.front()) && !head.headers.empty()) {
            HTTPHeader& last = head.headers.back();
            last.value += " ";
            last.value += detail::trimSpacesTabs(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) throw HTTPParseError(HTTPParseError::Kind::malformedHeader, line);
        head.headers.push_back({std::string(detail::trimSpacesTabs(std::string_view(line).substr(0, colon))),
                                std::string(detail::trimSpacesTabs(std::string_view(line).substr(colon + 1)))});
    }

    if (head.status >= 100 && head.status <= 199 && head.status != 101) {
        ++interimResponses_;
        state_ = State::head;
        return;
    }

    head_ = std::move(head);
    const HTTPResponseHead& h = *head_;
    if (isHeadRequest_ || h.status == 101 || h.status == 204 || h.status == 304) {
        state_ = State::complete;
    } else if (h.isChunked()) {
        state_ = State::chunkSize;
    } else if (h.value("Content-Length")) {
        const auto length = h.contentLength();
        if (!length) throw HTTPParseError(HTTPParseError::Kind::invalidContentLength);
        if (*length == 0) {
            state_ = State::complete;
        } else {
            state_ = State::fixed;
            remaining_ = *length;
        }
    } else {
        state_ = State::untilClose;
    }
}

std::int64_t HTTPResponseParser::parseChunkSize(std::span<const std::uint8_t> line) {
    std::string text = detail::decodeUTF8Lossy(line);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string_view view = text;
    if (const std::size_t semicolon = view.find(';'); semicolon != std::string_view::npos)
        view = view.substr(0, semicolon);
    view = detail::trimSpacesTabs(view);
    const std::string trimmed(view);
    // Counted in characters: the text was decoded, replacement characters included.
    std::size_t characters = 0;
    for (unsigned char c : trimmed)
        if ((c & 0xC0) != 0x80) ++characters;
    if (trimmed.empty() || characters > 15) throw HTTPParseError(HTTPParseError::Kind::invalidChunk, trimmed);
    const auto size = detail::parseHexadecimal(trimmed);
    if (!size || *size < 0) throw HTTPParseError(HTTPParseError::Kind::invalidChunk, trimmed);
    return *size;
}

}  // namespace kestrava
