#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/LoadWire.hpp"

namespace kestrava {

// The client's side of a load stream, parsed byte by byte so that a message
// may arrive split over any number of reads and one read may hold many
// messages. Only the 18 header bytes of the message in hand are kept.
struct LoadParser {
    enum class Stage { type, header, skip };

    struct Failure {
        enum class Kind { unknownType, responseTooLarge, badUploadLength };
        Kind kind = Kind::unknownType;
        std::uint32_t value = 0;

        // "unknownType 90", as the log line names it.
        std::string description() const;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    Stage stage = Stage::type;
    std::uint8_t messageType = 0;
    std::size_t have = 0;
    std::size_t need = 0;
    std::uint32_t remaining = 0;  // skip: upload data or request body still to discard
    std::array<std::uint8_t, LoadWire::requestFields> header{};

    // Walks the bytes once, calling the sink's onDownload(kbps),
    // onRequest(seq, sentNs, length), onHalt() and onGoodbye() as messages
    // complete. A failure stops the walk; the stream is then unusable.
    template <class Sink>
    std::optional<Failure> feed(const std::uint8_t* bytes, std::size_t count, Sink& sink);
};

template <class Sink>
std::optional<LoadParser::Failure> LoadParser::feed(const std::uint8_t* bytes, std::size_t count, Sink& sink) {
    std::size_t i = 0;
    while (i < count) {
        switch (stage) {
        case Stage::type: {
            const std::uint8_t type = bytes[i++];
            switch (type) {
            case LoadWire::download:
            case LoadWire::upload:
                stage = Stage::header;
                messageType = type;
                have = 0;
                need = LoadWire::downloadFields;
                break;
            case LoadWire::request:
                stage = Stage::header;
                messageType = type;
                have = 0;
                need = LoadWire::requestFields;
                break;
            case LoadWire::halt: sink.onHalt(); break;
            case LoadWire::goodbye: sink.onGoodbye(); break;
            default: return Failure{Failure::Kind::unknownType, type};
            }
            break;
        }
        case Stage::header: {
            const std::size_t take = std::min(need - have, count - i);
            std::copy_n(bytes + i, take, header.begin() + static_cast<std::ptrdiff_t>(have));
            have += take;
            i += take;
            if (have < need) break;
            const std::uint32_t v = BigEndian::load<std::uint32_t>(header.data());
            if (messageType == LoadWire::download) {
                stage = Stage::type;
                sink.onDownload(v);
            } else if (messageType == LoadWire::upload) {
                if (!LoadWire::acceptsUploadLength(v)) return Failure{Failure::Kind::badUploadLength, v};
                stage = Stage::skip;
                remaining = v;
            } else {
                const std::uint64_t sentNs = BigEndian::load<std::uint64_t>(header.data() + 4);
                const std::uint32_t length = BigEndian::load<std::uint32_t>(header.data() + 12);
                const std::uint16_t body = BigEndian::load<std::uint16_t>(header.data() + 16);
                if (!LoadWire::acceptsResponseLength(length)) return Failure{Failure::Kind::responseTooLarge, length};
                stage = body != 0 ? Stage::skip : Stage::type;
                remaining = body;
                sink.onRequest(v, sentNs, length);
            }
            break;
        }
        case Stage::skip: {
            const std::size_t take = std::min<std::size_t>(remaining, count - i);
            remaining -= static_cast<std::uint32_t>(take);
            i += take;
            if (remaining == 0) stage = Stage::type;
            break;
        }
        }
    }
    return std::nullopt;
}

}  // namespace kestrava
