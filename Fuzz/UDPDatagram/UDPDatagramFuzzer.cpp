#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "ProbeServer/Engine/UDP/UDPReceiveCounter.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/UDP/UDPService.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

bool tagged(ByteView d, const char* tag) { return d.size() >= 4 && std::memcmp(d.data(), tag, 4) == 0; }

// What each kind of datagram must look like, written out plainly.
UDPService::Kind expectedKind(ByteView d) {
    using Kind = UDPService::Kind;
    if (tagged(d, "KVQD")) return d.size() >= 5 && d[4] != 0 ? Kind::discovery : Kind::none;
    if (tagged(d, "KVQE")) return d.size() >= 16 && d.size() <= 1472 ? Kind::echo : Kind::none;
    if (tagged(d, "KVQR")) return d.size() == 20 ? Kind::registration : Kind::none;
    if (tagged(d, "KVQU")) return d.size() >= 32 ? Kind::testPacket : Kind::none;
    return Kind::none;
}

void checkDatagram(ByteView d) {
    const UDPService::Kind kind = UDPService::kind(d);
    FUZZ_CHECK(kind == expectedKind(d));
    const auto packet = UDPTestPacket::parse(d);
    FUZZ_CHECK(packet.has_value() == (kind == UDPService::Kind::testPacket));
    if (!packet) return;
    // The header written back is the header read.
    std::uint8_t header[UDPTestPacket::headerSize];
    packet->writeHeader(header);
    FUZZ_CHECK(std::memcmp(header, d.data(), sizeof(header)) == 0);
    const Bytes whole = packet->bytes(d.size());
    FUZZ_CHECK(whole.size() == d.size());
    FUZZ_CHECK(UDPTestPacket::parse(whole) == packet);
}

// Arrivals of one upload: any sequence numbers, any sender clock, an arrival
// clock that never goes back, then the figures.
void checkCounter(FuzzedDataProvider& in) {
    const auto expected = in.ConsumeIntegralInRange<std::int64_t>(-2, 100'000);
    UDPReceiveCounter counter(expected);
    std::set<std::uint32_t> distinct;
    std::int64_t added = 0;
    std::int64_t untracked = 0;
    std::uint64_t now = in.ConsumeIntegral<std::uint64_t>() >> 8;
    std::uint64_t bytes = 0;
    while (in.remaining_bytes() >= 8 && added < 5'000) {
        std::uint32_t seq = in.ConsumeIntegral<std::uint32_t>();
        // Mostly a small window of numbers, so that duplicates happen; now
        // and then one past the tracked range, or anywhere (a large bitmap).
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: break;
        case 1: seq |= UDPReceiveCounter::trackedSequences; break;
        case 2:
        case 3: seq %= 65'536; break;
        default: seq %= 512; break;
        }
        const std::uint64_t sent = in.ConsumeBool() ? now - in.ConsumeIntegral<std::uint16_t>() * 1000ull
                                                    : in.ConsumeIntegral<std::uint64_t>();
        now += in.ConsumeIntegral<std::uint16_t>() * 997ull;
        const auto size = in.ConsumeIntegralInRange<std::int64_t>(-1, 1472);
        counter.add(seq, sent, now, size);
        ++added;
        if (seq >= UDPReceiveCounter::trackedSequences) {
            ++untracked;
            bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
        } else if (distinct.insert(seq).second) {
            bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0));
        }
    }
    FUZZ_CHECK(counter.unique == static_cast<std::int64_t>(distinct.size()) + untracked);
    FUZZ_CHECK(counter.unique + counter.duplicates == added);
    FUZZ_CHECK(counter.bytes == bytes);
    FUZZ_CHECK(counter.outOfOrder >= 0 && counter.outOfOrder < std::max<std::int64_t>(counter.unique, 1));

    const auto sent = in.ConsumeIntegralInRange<std::int64_t>(0, 1'000'000);
    const UDPSummary s = counter.summary(sent);
    FUZZ_CHECK(s.sent == sent);
    FUZZ_CHECK(s.received == counter.unique);
    FUZZ_CHECK(s.lost == std::max<std::int64_t>(sent - counter.unique, 0));
    FUZZ_CHECK(s.duplicates == counter.duplicates && s.outOfOrder == counter.outOfOrder);
    FUZZ_CHECK(!s.jitterMs || (std::isfinite(*s.jitterMs) && *s.jitterMs >= 0));
    FUZZ_CHECK(!s.seconds || (std::isfinite(*s.seconds) && *s.seconds > 0));
    FUZZ_CHECK(!s.mbps || (std::isfinite(*s.mbps) && *s.mbps >= 0));
    FUZZ_CHECK(s.jitterMs.has_value() == (counter.jitterSamples > 0));
}

}  // namespace

// Input: one selector byte; even: datagrams, each as a 2-byte length and its
// bytes; odd: the arrivals of one upload.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegral<std::uint8_t>() % 2 == 0) {
        while (in.remaining_bytes() > 0) {
            const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 2'000);
            const std::vector<std::uint8_t> d = in.ConsumeBytes<std::uint8_t>(length);
            checkDatagram(d);
        }
    } else {
        checkCounter(in);
    }
    return 0;
}
