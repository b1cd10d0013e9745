#include <cstddef>
#include <cstdint>
#include <vector>

#include "LoadEngine/Stream/LoadStreamReader.hpp"
#include "Support/Check.hpp"
#include "Support/ChunkSizes.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava::load;

namespace {

struct Event {
    char what = 0;  // 'R', 'B'
    std::uint32_t seq = 0;
    bool operator==(const Event&) const = default;
};

// Stops after `budget` frames, as a connection closed by a response does.
struct Recorder {
    std::vector<Event> events;
    std::size_t budget = SIZE_MAX;
    bool onResponse(std::uint32_t seq) {
        events.push_back({'R', seq});
        return --budget != 0;
    }
    bool onBlock() {
        events.push_back({'B', 0});
        return --budget != 0;
    }
};

struct Outcome {
    LoadStreamReader::Admission::Outcome admission = LoadStreamReader::Admission::Outcome::more;
    std::uint8_t reason = 0;
    LoadStreamReader::Result result = LoadStreamReader::Result::more;
    std::vector<Event> events;
    bool operator==(const Outcome&) const = default;
};

void checkReader(const LoadStreamReader& reader) {
    FUZZ_CHECK(reader.headerGot >= 0 && reader.headerGot <= reader.headerNeeded);
    FUZZ_CHECK(reader.bodyRemaining >= 0);
    if (reader.parse == LoadStreamReader::Parse::body) {
        FUZZ_CHECK(reader.bodyRemaining <=
                   (reader.messageType == LoadWire::block ? LoadWire::maxBlockLength : LoadWire::maxResponseLength));
    }
}

// The connection's read path: admission first, then the stream, until the
// stream fails or the sink stops it.
Outcome read(const std::uint8_t* data, std::size_t size, std::uint64_t seed, bool pieces, std::size_t budget) {
    using A = LoadStreamReader::Admission::Outcome;
    LoadStreamReader reader;
    Recorder sink;
    sink.budget = budget;
    Outcome out;
    ChunkSizes chunks(seed);
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = pieces ? chunks.next(size - at) : size - at;
        const std::vector<std::uint8_t> piece(data + at, data + at + n);  // a read's own buffer
        at += n;
        std::size_t offset = 0;
        if (out.admission == A::more) {
            const auto admission = reader.admit(piece.data(), piece.size());
            FUZZ_CHECK(admission.consumed <= piece.size());
            out.admission = admission.outcome;
            out.reason = admission.reason;
            if (admission.outcome == A::more) {
                FUZZ_CHECK(admission.consumed == piece.size());
                continue;
            }
            if (admission.outcome != A::accepted) break;
            offset = admission.consumed;
        }
        out.result = reader.feed(piece.data() + offset, piece.size() - offset, sink);
        checkReader(reader);
        if (out.result != LoadStreamReader::Result::more) break;
    }
    out.events = std::move(sink.events);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint64_t seed = data[0] * 0x9E3779B97F4A7C15ull + 1;
    const std::size_t budget = data[1] == 0 ? SIZE_MAX : data[1];
    data += 2;
    size -= 2;
    const Outcome whole = read(data, size, seed, false, budget);
    const Outcome split = read(data, size, seed, true, budget);
    FUZZ_CHECK(whole == split);
    if (whole.result == LoadStreamReader::Result::stopped) FUZZ_CHECK(whole.events.size() == budget);
    return 0;
}
