#pragma once
#include "SpeedTest/HTTP/HTTPParseError.hpp"
#include "SpeedTest/HTTP/HTTPResponseHead.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrava {

// Reads one HTTP/1.1 response from the blocks a connection receives: the head
// (interim 1xx heads skipped), then the body framed by length, by chunks or
// until the peer closes. Every body byte is counted; only the first
// collectLimit are kept, so large downloads are never stored.
class HTTPResponseParser {
public:
    enum class State { head, fixed, chunkSize, chunkData, chunkDataEnd, trailers, untilClose, complete };

    struct Fed {
        std::int64_t consumed = 0;  // bytes of the block that belong to this response
        std::int64_t body = 0;      // body bytes among them
    };

    static constexpr std::size_t maxHeadBytes = 65'536;
    static constexpr std::size_t maxChunkLine = 1'024;
    static constexpr std::size_t maxTrailerLine = 8'192;

    HTTPResponseParser(std::int64_t collectLimit, bool isHeadRequest);

    // Consumes bytes of one received block from its front. Throws
    // HTTPParseError; the parser is not used again after a throw. On a
    // complete response it consumes nothing.
    Fed feed(std::span<const std::uint8_t> block);

    // The stream ended: a body framed until close is complete.
    void markComplete() noexcept { state_ = State::complete; }

    State state() const noexcept { return state_; }
    // Bytes still expected of a fixed body or of the current chunk's data.
    std::int64_t remaining() const noexcept { return remaining_; }
    bool isComplete() const noexcept { return state_ == State::complete; }
    const std::optional<HTTPResponseHead>& head() const noexcept { return head_; }
    std::int64_t interimResponses() const noexcept { return interimResponses_; }
    std::int64_t bodyBytes() const noexcept { return bodyBytes_; }
    const std::vector<std::uint8_t>& collected() const noexcept { return collected_; }
    std::vector<std::uint8_t> takeCollected() noexcept { return std::move(collected_); }

    // The size of a chunk-size line (extensions ignored). Throws invalidChunk.
    static std::int64_t parseChunkSize(std::span<const std::uint8_t> line);

private:
    // The head so far ends in a blank line after some content.
    bool endsHead() const noexcept;
    void finishHead();
    std::int64_t takeBody(const std::uint8_t* data, std::int64_t available);

    State state_ = State::head;
    std::int64_t remaining_ = 0;
    std::optional<HTTPResponseHead> head_;
    std::int64_t interimResponses_ = 0;
    std::int64_t bodyBytes_ = 0;
    std::vector<std::uint8_t> collected_;
    std::int64_t collectLimit_;
    bool isHeadRequest_;
    std::vector<std::uint8_t> line_;
    std::vector<std::uint8_t> headBytes_;
    // Bytes other than CR and LF have arrived in this head: the blank lines
    // before a status line are skipped without rescanning them.
    bool headHasContent_ = false;
};

}  // namespace kestrava
