#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/ControlFrame.hpp"
#include "ProbeServer/Protocol/FrameDecoder.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/RequestParser.hpp"
#include "Support/Check.hpp"
#include "Support/ChunkSizes.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

struct Cut {
    std::vector<Bytes> bodies;
    bool failed = false;
    std::size_t pending = 0;
};

// The whole stream at once, the plainest way.
Cut referenceCut(const std::uint8_t* data, std::size_t size) {
    Cut cut;
    std::size_t at = 0;
    while (size - at >= 4) {
        const std::uint32_t length = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                                     (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
        if (length == 0 || length > 65'536) {
            cut.failed = true;
            return cut;
        }
        if (size - at - 4 < length) break;
        cut.bodies.emplace_back(data + at + 4, data + at + 4 + length);
        at += 4 + length;
    }
    cut.pending = size - at;
    return cut;
}

// The stream in pieces, taking every body as soon as it is complete.
Cut decoderCut(const std::uint8_t* data, std::size_t size, std::uint64_t seed) {
    Cut cut;
    FrameDecoder decoder;
    ChunkSizes chunks(seed);
    std::size_t at = 0;
    while (at < size && !cut.failed) {
        const std::size_t n = chunks.next(size - at);
        decoder.append(data + at, n);
        at += n;
        try {
            while (auto body = decoder.next()) cut.bodies.push_back(std::move(*body));
        } catch (const FrameDecoder::Failure& failure) {
            FUZZ_CHECK(!ControlFrame::acceptsLength(failure.badLength()));
            cut.failed = true;
            // It stays failed.
            try {
                (void)decoder.next();
                FUZZ_CHECK(false);
            } catch (const FrameDecoder::Failure&) {}
        }
    }
    if (!cut.failed) cut.pending = decoder.pending();
    return cut;
}

void checkRequest(const Bytes& body) {
    const auto result = RequestParser::parse(body);
    if (const auto* error = std::get_if<RequestError>(&result)) {
        FUZZ_CHECK(error->code == "invalid" || error->code == "limits");
        FUZZ_CHECK(!error->message.empty());
        return;
    }
    // Only a well-formed JSON object with a text "type" becomes a request.
    const auto reference = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    FUZZ_CHECK(!reference.is_discarded() && reference.is_object());
    FUZZ_CHECK(reference.contains("type") && reference["type"].is_string());
    const auto& request = std::get<ProbeRequest>(result);
    // What the parser lets through keeps within the probe's limits.
    if (const auto* tcp = std::get_if<TCPParams>(&request.value)) {
        FUZZ_CHECK(KVTPServer::Limits::streams.contains(tcp->streams));
        FUZZ_CHECK(KVTPServer::Limits::tcpDuration.contains(tcp->duration));
    } else if (const auto* udp = std::get_if<UDPParams>(&request.value)) {
        FUZZ_CHECK(KVTPServer::Limits::udpRateMbps.contains(udp->rateMbps));
        FUZZ_CHECK(KVTPServer::Limits::udpPacketSize.contains(udp->packetSize));
        FUZZ_CHECK(KVTPServer::Limits::udpDuration.contains(udp->duration));
    } else if (const auto* load = std::get_if<ProbeRequest::Load>(&request.value)) {
        FUZZ_CHECK(KVTPServer::Load::maxSeconds.contains(load->maxSeconds));
    } else if (const auto* peer = std::get_if<ProbeRequest::Peer>(&request.value)) {
        FUZZ_CHECK(peer->bytes == body);
    }
    // The same bytes give the same answer.
    FUZZ_CHECK(RequestParser::parse(body) == result);
}

}  // namespace

// Input: 8 bytes of seed for the read sizes, then the stream. An input of a
// single '{' or '[' is taken as one body for the request parser as it is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && (data[0] == '{' || data[0] == '[')) {
        checkRequest(Bytes(data, data + size));
        return 0;
    }
    if (size < 8) return 0;
    std::uint64_t seed = 0;
    std::memcpy(&seed, data, 8);
    data += 8;
    size -= 8;

    const Cut expected = referenceCut(data, size);
    const Cut got = decoderCut(data, size, seed);
    FUZZ_CHECK(got.failed == expected.failed);
    FUZZ_CHECK(got.bodies == expected.bodies);
    if (!expected.failed) FUZZ_CHECK(got.pending == expected.pending);
    for (const Bytes& body : got.bodies) checkRequest(body);
    return 0;
}
