#include "SpeedTest/Probe/Planes/UDPPacedSender.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/Probe/Protocol/BigEndian.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Sockets/PreciseClock.hpp"

namespace kestrava {

namespace {

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void put64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

}  // namespace

UDPPacedSender::Outcome UDPPacedSender::run(const UDPPacingPlan& plan, const KVTPSession& session, const Send& send,
                                            const StopFlag& stop, UDPLiveCounters& live) {
    const std::size_t size = static_cast<std::size_t>(std::max<std::int64_t>(plan.packetSize, 32));
    std::vector<std::uint8_t> packet(size, 0);
    std::memcpy(packet.data(), KVTP::udpMagic.data(), 4);
    std::memcpy(packet.data() + 4, session.bytes.data(), 16);

    const std::uint64_t start = SocketSupport::now() + 1'000'000;
    const std::uint64_t hardStop = start + static_cast<std::uint64_t>(plan.duration * 1e9) + graceNs;
    const double interval = plan.intervalNs();
    const std::int64_t count = plan.packetCount();
    std::uint64_t shift = 0;
    Outcome out;

    for (std::int64_t k = 0; k < count; ++k) {
        if (stop.isSet()) break;
        const std::uint64_t due =
            start + shift + static_cast<std::uint64_t>(std::llround(static_cast<double>(k) * interval));
        PreciseClock::wait(due);
        const std::uint64_t t = SocketSupport::now();
        if (t > hardStop) break;
        if (due + lateNs < t) {
            shift += t - due;
            ++out.resyncs;
        }
        put32(packet.data() + 20, static_cast<std::uint32_t>(out.sent));
        put64(packet.data() + 24, t);

        bool refused = false;
        for (int attempt = 0; attempt < attemptsPerPacket; ++attempt) {
            const int error = send(packet.data(), packet.size());
            if (error == 0) {
                ++out.sent;
                live.packets.store(out.sent);
                live.bytes.fetch_add(size);
                break;
            }
            if (error == ECONNREFUSED) {
                refused = true;
                break;
            }
            if (stop.isSet()) break;
            PreciseClock::wait(SocketSupport::now() + 50'000);
        }
        if (refused) {
            out.refused = true;
            break;
        }
    }
    out.seconds = static_cast<double>(SocketSupport::now() - start) / 1e9;
    return out;
}

}  // namespace kestrava
