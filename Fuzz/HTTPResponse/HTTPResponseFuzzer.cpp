#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SpeedTest/HTTP/HTTPResponseParser.hpp"
#include "Support/Check.hpp"
#include "Support/ChunkSizes.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

struct Outcome {
    std::optional<std::string> error;
    std::int64_t consumed = 0;
    std::int64_t body = 0;
    HTTPResponseParser::State state = HTTPResponseParser::State::head;
    std::optional<HTTPResponseHead> head;
    std::int64_t interim = 0;
    std::int64_t bodyBytes = 0;
    std::vector<std::uint8_t> collected;

    bool operator==(const Outcome&) const = default;
};

void checkParser(const HTTPResponseParser& parser, std::int64_t limit) {
    FUZZ_CHECK(parser.bodyBytes() >= 0);
    const auto expected = static_cast<std::size_t>(std::min(parser.bodyBytes(), limit));
    FUZZ_CHECK(parser.collected().size() == expected);
    if (parser.state() != HTTPResponseParser::State::head) FUZZ_CHECK(parser.head().has_value());
    if (parser.head()) {
        FUZZ_CHECK(parser.head()->status >= 100 && parser.head()->status <= 999);
        FUZZ_CHECK(parser.head()->status < 100 || parser.head()->status > 199 || parser.head()->status == 101);
    }
}

// Feeds the bytes in pieces (one piece: all at once), as a connection would:
// what a complete response leaves is not fed again.
Outcome run(const std::uint8_t* data, std::size_t size, std::int64_t limit, bool headRequest,
            std::optional<std::uint64_t> seed) {
    Outcome outcome;
    HTTPResponseParser parser(limit, headRequest);
    ChunkSizes chunks(seed.value_or(1));
    std::size_t at = 0;
    try {
        while (at < size && !parser.isComplete()) {
            const std::size_t n = seed ? chunks.next(size - at) : size - at;
            const auto fed = parser.feed(std::span<const std::uint8_t>(data + at, n));
            FUZZ_CHECK(fed.consumed >= 0 && static_cast<std::size_t>(fed.consumed) <= n);
            FUZZ_CHECK(fed.body >= 0 && fed.body <= fed.consumed);
            // A block is consumed whole unless the response ended inside it.
            if (static_cast<std::size_t>(fed.consumed) < n) FUZZ_CHECK(parser.isComplete());
            outcome.consumed += fed.consumed;
            outcome.body += fed.body;
            at += n;
            checkParser(parser, limit);
        }
        if (parser.isComplete()) {
            const auto again = parser.feed(std::span<const std::uint8_t>(data, size));
            FUZZ_CHECK(again.consumed == 0 && again.body == 0);
        }
    } catch (const HTTPParseError& error) {
        FUZZ_CHECK(!std::string(error.what()).empty());
        outcome.error = error.what();
        outcome.consumed = 0;  // undefined after a throw
        outcome.body = 0;
        return outcome;
    }
    FUZZ_CHECK(outcome.body == parser.bodyBytes());
    outcome.state = parser.state();
    outcome.head = parser.head();
    outcome.interim = parser.interimResponses();
    outcome.bodyBytes = parser.bodyBytes();
    outcome.collected = parser.collected();
    return outcome;
}

}  // namespace

// Input: one byte of settings (collect limit, HEAD request), eight bytes of
// the seed that cuts the pieces, then the response bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::int64_t limit = (data[0] & 0x7F) * 97;
    const bool headRequest = (data[0] & 0x80) != 0;
    std::uint64_t seed = 0;
    for (int i = 1; i <= 8; ++i) seed = (seed << 8) | data[i];
    data += 9;
    size -= 9;

    const Outcome whole = run(data, size, limit, headRequest, std::nullopt);
    const Outcome pieces = run(data, size, limit, headRequest, seed);
    FUZZ_CHECK(whole == pieces);

    // The chunk-size reader on its own.
    try {
        const auto chunk =
            HTTPResponseParser::parseChunkSize(std::span<const std::uint8_t>(data, std::min<std::size_t>(size, 64)));
        FUZZ_CHECK(chunk >= 0);
    } catch (const HTTPParseError& error) {
        FUZZ_CHECK(error.kind == HTTPParseError::Kind::invalidChunk);
    }
    return 0;
}
