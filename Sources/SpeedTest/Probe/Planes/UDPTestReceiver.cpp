#include "SpeedTest/Probe/Planes/UDPTestReceiver.hpp"

#include <cstring>
#include <vector>

#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"

namespace kestrava {

UDPTestReceiver::UDPTestReceiver(std::shared_ptr<DatagramSocket> socket, const KVTPSession& session, IPv4Address probe,
                                 std::int64_t expectedPackets) {
    shared_->socket = std::move(socket);
    shared_->session = session;
    shared_->probe = probe;
    shared_->stats = UDPReceiveStats(expectedPackets);
}

UDPTestReceiver::~UDPTestReceiver() { stop(); }

void UDPTestReceiver::start() {
    std::call_once(started_, [this] {
        auto shared = shared_;
        threads_.spawn("Kestrava.kvtp.udp.receive", QualityOfService::userInteractive,
                       [shared] { receiveLoop(*shared); });
    });
}

void UDPTestReceiver::stop() {
    shared_->stop.set();
    threads_.wait();
}

UDPReceiveStats UDPTestReceiver::stats() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stats;
}

void UDPTestReceiver::receiveLoop(Shared& s) {
    if (s.stop.isSet()) return;
    std::vector<std::uint8_t> buffer(2048);
    const std::optional<KVTPSession> session = s.session;
    while (!s.stop.isSet()) {
        const ReceiveOutcome outcome = s.socket->receive(buffer);
        const auto* got = std::get_if<ReceiveOutcome::Received>(&outcome.value);
        if (!got || got->sender != s.probe) continue;
        // The statistics work on nanoseconds, as the packets' send stamps do.
        const std::uint64_t arrived = nanosecondsOf(UptimeClock::now());
        const std::span<const std::uint8_t> bytes(buffer.data(), got->count);
        if (auto packet = KVTPUDPPacket::parse(bytes, session)) {
            {
                std::lock_guard lock(s.mutex);
                s.stats.add(packet->seq, packet->sentNs, arrived, static_cast<std::int64_t>(got->count));
            }
            s.live.packets.fetch_add(1);
            s.live.bytes.fetch_add(got->count);
        } else if (got->count == 20 && KVTPEcho::hasTag(bytes, KVTP::registerMagic) &&
                   std::memcmp(bytes.data() + 4, s.session.bytes.data(), 16) == 0) {
            s.registered.store(true);
        }
    }
}

}  // namespace kestrava
