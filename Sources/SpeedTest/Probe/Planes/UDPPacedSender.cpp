#include "SpeedTest/Probe/Planes/UDPPacedSender.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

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

    const UptimeInstant start = UptimeClock::now() + std::chrono::milliseconds(1);
    const UptimeInstant hardStop = start + waitFromSeconds(plan.duration) + grace;
    const double interval = plan.intervalNs();  // fractional, so that the slots do not drift
    const std::int64_t count = plan.packetCount();
    Duration shift{};
    Outcome out;

    for (std::int64_t k = 0; k < count; ++k) {
        if (stop.isSet()) break;
        const UptimeInstant due = start + shift + Duration(std::llround(static_cast<double>(k) * interval));
        PreciseClock::wait(due);
        const UptimeInstant t = UptimeClock::now();
        if (t > hardStop) break;
        if (due + late < t) {
            shift += t - due;
            ++out.resyncs;
        }
        put32(packet.data() + 20, static_cast<std::uint32_t>(out.sent));
        put64(packet.data() + 24, nanosecondsOf(t));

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
            PreciseClock::wait(UptimeClock::now() + std::chrono::microseconds(50));
        }
        if (refused) {
            out.refused = true;
            break;
        }
    }
    out.seconds = secondsOf(UptimeClock::now() - start);
    return out;
}

}  // namespace kestrava
