#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Planes/UDPLiveCounters.hpp"
#include "SpeedTest/Probe/Planes/UDPReceiveStats.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

// Counts a probe's test packets on one receive thread
// ("Kestrava.kvtp.udp.receive") and notices its echoed registration.
class UDPTestReceiver {
public:
    UDPTestReceiver(std::shared_ptr<DatagramSocket> socket, const KVTPSession& session, IPv4Address probe,
                    std::int64_t expectedPackets);
    ~UDPTestReceiver();
    UDPTestReceiver(const UDPTestReceiver&) = delete;
    UDPTestReceiver& operator=(const UDPTestReceiver&) = delete;

    void start();
    // Stops the thread and waits for it.
    void stop();

    bool registered() const noexcept { return shared_->registered.load(); }
    const UDPLiveCounters& live() const noexcept { return shared_->live; }
    UDPReceiveStats stats() const;
    template <typename F>
    auto withStats(F&& f) const {
        std::lock_guard lock(shared_->mutex);
        return f(shared_->stats);
    }

private:
    struct Shared {
        std::shared_ptr<DatagramSocket> socket;
        KVTPSession session;
        IPv4Address probe;
        mutable std::mutex mutex;
        UDPReceiveStats stats;
        std::atomic<bool> registered{false};
        StopFlag stop;
        UDPLiveCounters live;
    };
    static void receiveLoop(Shared& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::once_flag started_;
    ThreadGroup threads_;
};

}  // namespace kestrava
