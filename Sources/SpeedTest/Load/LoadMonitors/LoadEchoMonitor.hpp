#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Sockets/DatagramSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

// Round trip and loss of small UDP echoes towards the target probe while a
// load run fills the network: sent from this computer (direct) or by the
// origin probe on request (relayed). One echo per interval on
// "Kestrava.load.echo.tx"; direct replies are read on "Kestrava.load.echo.rx".
class LoadEchoMonitor {
public:
    struct Interval {
        std::vector<double> rtts;  // ms, in order of arrival
        std::int64_t sent = 0;
        std::int64_t lost = 0;
        friend bool operator==(const Interval&, const Interval&) = default;
    };

    static constexpr std::size_t packetSize = 16;
    // Older than this, a reply is refused and an unanswered echo is lost.
    static constexpr std::uint64_t maxRTTNs = 1'000'000'000;
    // Relayed replies carry only the sequence number: the monitor's numbers
    // start above those of the path map's relayed echoes on the same link.
    static constexpr std::uint32_t firstSeq = 10'361;

    // Direct: a UDP socket (bound to the interface when the index is not 0)
    // with a 100 ms receive time-out. Throws ProbeFailure.
    LoadEchoMonitor(IPv4Address host, std::uint16_t port, std::optional<std::uint32_t> interfaceIndex);
    // Relayed through the control connection that relays to the target.
    LoadEchoMonitor(std::shared_ptr<KVTPControl> peer, IPv4Address host, std::uint16_t port);
    ~LoadEchoMonitor();
    LoadEchoMonitor(const LoadEchoMonitor&) = delete;
    LoadEchoMonitor& operator=(const LoadEchoMonitor&) = delete;

    // Starts the threads (and the relayed reply handler); later calls do
    // nothing. Throws std::invalid_argument for an interval that is not
    // positive, ThreadStartError when the system refuses a thread.
    void start(Duration interval);
    // The figures since the previous call.
    Interval collect();
    // Stops and joins both threads, drops the handler, closes the socket.
    void close();

    // The recording rules, with the clock given (monotonic nanoseconds).
    bool acceptDirect(std::uint32_t seq, std::uint64_t sentNs, std::uint64_t nowNs);
    bool acceptRelayed(std::uint32_t seq, std::uint64_t rttNs);
    Interval collect(std::uint64_t nowNs);
    // What the send thread records for one echo; its sequence number.
    std::uint32_t recordSend(std::uint64_t sentNs);

private:
    struct State {
        std::uint32_t nextSeq = firstSeq;
        std::map<std::uint32_t, std::uint64_t> pending;  // seq → send time
        std::vector<double> rtts;
        std::int64_t sent = 0;
        bool closed = false;
    };
    // What the threads and the hub's handler hold: never the monitor itself.
    struct Shared {
        std::mutex mutex;
        State state;
    };

    static bool acceptRelayed(Shared& shared, std::uint32_t seq, std::uint64_t rttNs);
    void sendLoop(Duration interval);
    void receiveLoop();

    std::shared_ptr<DatagramSocket> socket_;
    std::shared_ptr<KVTPControl> peer_;
    std::mutex subscriptionMutex_;
    std::optional<std::int64_t> subscription_;
    IPv4Address host_;
    std::uint16_t port_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    StopFlag stop_;
    std::once_flag started_;
    std::once_flag closed_;
    ThreadGroup threads_;
};

}  // namespace kestrava
