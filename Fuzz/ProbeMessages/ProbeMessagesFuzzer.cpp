// A byte stream as a probe could send it on a control connection: frames are
// cut as the client's reader cuts them and each body is decoded. Whatever
// arrives, the decoder either yields a message or throws ProbeFailure, and it
// yields the same message for the same bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "SpeedTest/Probe/Protocol/KVTPFrame.hpp"
#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

void decodeBody(std::span<const std::uint8_t> body) {
    std::optional<KVTPIncoming> first;
    try {
        first = KVTPIncoming::decode(body);
    } catch (const ProbeFailure& failure) {
        FUZZ_CHECK(failure.kind() == ProbeFailure::Kind::protocolViolation);
        FUZZ_CHECK(failure.what()[0] != '\0');
        return;
    } catch (...) {
        FUZZ_CHECK(!"the decoder threw something other than ProbeFailure");
    }
    FUZZ_CHECK(KVTPIncoming::decode(body) == *first);
    // A relayed message never nests deeper than the bound.
    int depth = 0;
    const KVTPIncoming* at = &*first;
    while (auto* relayed = at->get<KVTPIncoming::PeerMessage>()) {
        FUZZ_CHECK(relayed->message != nullptr);
        at = relayed->message.get();
        FUZZ_CHECK(++depth <= KVTPIncoming::maxPeerNesting);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    // The whole input as one body too: the decoder alone.
    if (size > 0 && size <= KVTPFrame::maxBody) decodeBody(rest);
    while (rest.size() >= KVTPFrame::headerSize) {
        const auto length = KVTPFrame::acceptedLength(rest.first<KVTPFrame::headerSize>());
        if (!length) return 0;  // the reader ends the connection here
        rest = rest.subspan(KVTPFrame::headerSize);
        if (rest.size() < *length) return 0;  // an incomplete frame waits, then ends
        decodeBody(rest.first(*length));
        rest = rest.subspan(*length);
    }
    return 0;
}
