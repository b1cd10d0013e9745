#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LoadEngine/Stream/LoadWire.hpp"

namespace kestrava::load {

// What the client reads on a load connection, byte by byte, so that a frame
// may be split over any number of reads: first the admission ('K', or 'N'
// and its reason), then responses and download blocks. Only the header of the
// frame in hand is kept; bodies are skipped.
struct LoadStreamReader {
    enum class Parse : std::uint8_t { type, header, body };

    struct Admission {
        enum class Outcome { more, accepted, refused, violation };
        Outcome outcome = Outcome::more;
        std::size_t consumed = 0;  // bytes up to and including the 'K' or the reason
        std::uint8_t reason = 0;
    };
    enum class Result { more, stopped, violation };

    bool awaitingReason = false;
    Parse parse = Parse::type;
    std::uint8_t messageType = 0;
    std::int64_t headerNeeded = 0;
    std::int64_t headerGot = 0;
    unsigned __int128 accumulator = 0;
    std::int64_t bodyRemaining = 0;
    std::uint32_t responseSeq = 0;

    // Reads the admission; the bytes after it belong to the stream.
    Admission admit(const std::uint8_t* bytes, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = bytes[i];
            if (awaitingReason) {
                awaitingReason = false;
                return {Admission::Outcome::refused, i + 1, b};
            }
            if (b == LoadWire::refuse)
                awaitingReason = true;
            else if (b == LoadWire::accept)
                return {Admission::Outcome::accepted, i + 1, 0};
            else
                return {Admission::Outcome::violation, i + 1, 0};
        }
        return {Admission::Outcome::more, count, 0};
    }

    // Walks the stream, calling sink.onResponse(seq) when an 'R' has been read
    // to its last byte and sink.onBlock() after a 'B'; a callback returning
    // false stops the walk (the connection is gone).
    template <class Sink>
    Result feed(const std::uint8_t* bytes, std::size_t count, Sink& sink) {
        std::size_t i = 0;
        while (i < count) {
            switch (parse) {
            case Parse::type: {
                const std::uint8_t type = bytes[i++];
                if (type == LoadWire::response)
                    headerNeeded = LoadWire::responseHeaderSize;
                else if (type == LoadWire::block)
                    headerNeeded = LoadWire::blockHeaderSize;
                else
                    return Result::violation;
                messageType = type;
                headerGot = 0;
                accumulator = 0;
                parse = Parse::header;
                break;
            }
            case Parse::header: {
                while (i < count && headerGot < headerNeeded) {
                    accumulator = (accumulator << 8) | bytes[i++];
                    ++headerGot;
                }
                if (headerGot < headerNeeded) break;
                const auto length = static_cast<std::uint32_t>(accumulator);
                if (messageType == LoadWire::block) {
                    if (length == 0 || length > LoadWire::maxBlockLength) return Result::violation;
                } else {
                    responseSeq = static_cast<std::uint32_t>(accumulator >> 96);
                    if (length > LoadWire::maxResponseLength) return Result::violation;
                }
                bodyRemaining = length;
                parse = Parse::body;
                if (length == 0 && !finish(sink)) return Result::stopped;
                break;
            }
            case Parse::body: {
                const auto take = std::min<std::int64_t>(bodyRemaining, static_cast<std::int64_t>(count - i));
                bodyRemaining -= take;
                i += static_cast<std::size_t>(take);
                if (bodyRemaining == 0 && !finish(sink)) return Result::stopped;
                break;
            }
            }
        }
        return Result::more;
    }

private:
    template <class Sink>
    bool finish(Sink& sink) {
        parse = Parse::type;
        return messageType == LoadWire::response ? sink.onResponse(responseSeq) : sink.onBlock();
    }
};

}  // namespace kestrava::load
