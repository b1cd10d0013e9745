#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/LoadHello.hpp"
#include "ProbeServer/Protocol/LoadWire.hpp"
#include "ProbeServer/Server/Load/LoadParser.hpp"
#include "Support/Check.hpp"
#include "Support/ChunkSizes.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

struct Event {
    char what = 0;  // 'D', 'Q', 'H', 'X'
    std::uint32_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t c = 0;
    bool operator==(const Event&) const = default;
};

struct Recorder {
    std::vector<Event> events;
    void onDownload(std::uint32_t kbps) { events.push_back({'D', kbps, 0, 0}); }
    void onRequest(std::uint32_t seq, std::uint64_t sentNs, std::uint32_t length) {
        FUZZ_CHECK(LoadWire::acceptsResponseLength(length));
        events.push_back({'Q', seq, sentNs, length});
    }
    void onHalt() { events.push_back({'H'}); }
    void onGoodbye() { events.push_back({'X'}); }
};

struct Outcome {
    std::vector<Event> events;
    std::optional<LoadParser::Failure> failure;
    LoadParser::Stage stage = LoadParser::Stage::type;
    std::uint32_t remaining = 0;
};

Outcome atOnce(const std::uint8_t* data, std::size_t size) {
    LoadParser parser;
    Recorder sink;
    Outcome out;
    out.failure = parser.feed(data, size, sink);
    out.events = std::move(sink.events);
    out.stage = parser.stage;
    out.remaining = parser.remaining;
    return out;
}

Outcome inPieces(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
    LoadParser parser;
    Recorder sink;
    Outcome out;
    ChunkSizes chunks(seed);
    for (std::size_t at = 0; at < size && !out.failure;) {
        const std::size_t n = chunks.next(size - at);
        // Each read in a buffer of its own, as a socket read gives it.
        const std::vector<std::uint8_t> read(data + at, data + at + n);
        out.failure = parser.feed(read.data(), read.size(), sink);
        at += n;
    }
    out.events = std::move(sink.events);
    out.stage = parser.stage;
    out.remaining = parser.remaining;
    return out;
}

// The opening: preamble, type byte and the hello of a data or load connection.
void checkOpening(const std::uint8_t* data, std::size_t size) {
    const bool preamble = size >= 8 && std::memcmp(data, KVTPServer::preamble.data(), 8) == 0;
    if (!preamble || size < KVTPServer::openingLength) return;
    const std::uint8_t type = data[8];
    FUZZ_CHECK(KVTPServer::isConnectionType(type) == (type == 'C' || type == 'D' || type == 'L'));
    const ByteView rest(data + KVTPServer::openingLength, size - KVTPServer::openingLength);

    const auto load = LoadHello::parse(rest);
    FUZZ_CHECK(load.has_value() == (rest.size() == LoadHello::wireSize));
    if (load) {
        const Bytes again = load->bytes();
        FUZZ_CHECK(again.size() == LoadHello::wireSize && std::equal(again.begin(), again.end(), rest.begin()));
    }
    const auto dataHello = DataHello::parse(rest);
    FUZZ_CHECK(!dataHello || rest.size() == DataHello::wireSize);
    if (rest.size() == DataHello::wireSize) FUZZ_CHECK(dataHello.has_value() == (rest[16] <= 1));
    if (dataHello) {
        const Bytes again = dataHello->bytes();
        FUZZ_CHECK(again.size() == DataHello::wireSize && std::equal(again.begin(), again.end(), rest.begin()));
    }
}

}  // namespace

// Input: an opening when it starts with the preamble; otherwise 8 bytes of
// seed for the read sizes, then a load stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 8 && std::memcmp(data, KVTPServer::preamble.data(), 8) == 0) {
        checkOpening(data, size);
        return 0;
    }
    if (size < 8) return 0;
    std::uint64_t seed = 0;
    std::memcpy(&seed, data, 8);
    data += 8;
    size -= 8;
    const Outcome whole = atOnce(data, size);
    const Outcome pieces = inPieces(data, size, seed);
    FUZZ_CHECK(whole.events == pieces.events);
    FUZZ_CHECK(whole.failure == pieces.failure);
    if (!whole.failure) FUZZ_CHECK(whole.stage == pieces.stage && whole.remaining == pieces.remaining);
    return 0;
}
