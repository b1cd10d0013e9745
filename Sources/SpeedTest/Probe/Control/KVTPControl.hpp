#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Control/PeerHub.hpp"
#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"
#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"
#include "SpeedTest/Probe/Sockets/Mailbox.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"

namespace kestrava {

// The client's end of one control connection: framed JSON both ways, one
// reader thread ("Kestrava.kvtp.control") sorting what arrives into the
// mailbox or the peer hub (the origin's replies to peer requests and, while
// relaying, its own "info"), and, through an origin probe, the relay.
class KVTPControl {
public:
    struct Peer;

    // Connects, writes the control opening and starts the reader. Throws
    // ProbeFailure, or ProbeCancelled when stop is triggered during the connect.
    static std::shared_ptr<KVTPControl> open(IPv4Address host, std::uint16_t port,
                                             std::optional<std::uint32_t> interfaceIndex, double timeout,
                                             std::stop_token stop = {});
    // Through the origin to the target: hello, welcome with "peer", peerOpen,
    // peerReady; then the connection relays with a keepalive every second.
    static Peer openPeer(IPv4Address origin, std::uint16_t originPort, std::optional<std::uint32_t> interfaceIndex,
                         double timeout, IPv4Address target, std::uint16_t targetPort, std::stop_token stop = {});

    // Ends the connection if close() was not called.
    ~KVTPControl();
    KVTPControl(const KVTPControl&) = delete;
    KVTPControl& operator=(const KVTPControl&) = delete;

    // Wrapped in "peerSend" while relaying, unless it is one of the origin's own requests.
    void send(const KVTPOutgoing& message);
    void sendRaw(const KVTPOutgoing& message);
    void sendQuietly(const KVTPOutgoing& message) noexcept;

    // The next message that is not of an unknown kind, within timeout seconds.
    // Throws ProbeFailure::noResponse(waitingFor), the reader's failure, or ProbeCancelled.
    KVTPIncoming next(double timeout, const std::string& waitingFor, std::stop_token stop = {});

    // The next queued message without waiting (unknown kinds skipped);
    // nothing while none is queued. Throws the reader's failure, or
    // ProbeCancelled when the connection was closed, once drained.
    std::optional<KVTPIncoming> poll();

    // The first message the extractor accepts; an "error" or "busy" on the way
    // ends the wait with its failure, other messages are dropped.
    template <typename Extract>
    auto expect(double timeout, const std::string& waitingFor, Extract&& extract, std::stop_token stop = {}) ->
        typename std::invoke_result_t<Extract, const KVTPIncoming&>::value_type {
        const auto deadline = deadlineAfter(timeout);
        for (;;) {
            const KVTPIncoming message = next(secondsUntil(deadline), waitingFor, stop);
            if (auto value = extract(message)) return std::move(*value);
            throwIfFailure(message);
            if (UptimeClock::now() >= deadline) throw ProbeFailure::noResponse(waitingFor);
        }
    }

    // Throws the failure an "error" or "busy" message stands for.
    static void throwIfFailure(const KVTPIncoming& message);

    // Keepalive stopped, "peerClose" when relaying, hub closed, reader ended,
    // socket closed. Waits for the reader, unless it runs on the reader thread
    // itself (a hub handler dropping the last holder).
    void close();

    // The reader has stopped (closed, failed or cancelled); what it queued
    // before can still be taken.
    bool readerEnded() const { return messages_->isFinished(); }

    PeerHub& hub() noexcept { return *hub_; }
    const std::shared_ptr<PeerHub>& sharedHub() const noexcept { return hub_; }
    IPv4Address host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }
    bool isRelaying() const noexcept { return relaying_->load(); }
    const std::shared_ptr<TCPSocket>& socket() const noexcept { return socket_; }

    // The time a frame may take once its first byte has arrived.
    static constexpr Duration frameTimeout = std::chrono::seconds(5);

    KVTPControl(std::shared_ptr<TCPSocket> socket, IPv4Address host, std::uint16_t port);

private:
    struct Shared;
    static void readLoop(const std::shared_ptr<Shared>& shared);
    static void adoptOrphan(std::unique_ptr<ThreadGroup> group);
    static void reapOrphans();
    void startOriginKeepalive();

    static UptimeInstant deadlineAfter(double seconds);
    static double secondsUntil(UptimeInstant deadline);

    std::shared_ptr<TCPSocket> socket_;
    std::shared_ptr<Mailbox<KVTPIncoming>> messages_;
    std::shared_ptr<PeerHub> hub_;
    IPv4Address host_;
    std::uint16_t port_;
    std::shared_ptr<StopFlag> stop_;
    std::shared_ptr<std::mutex> sendLock_;
    std::shared_ptr<std::atomic<bool>> relaying_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ThreadGroup> reader_;
    std::mutex keepaliveMutex_;
    std::shared_ptr<StopFlag> keepaliveStop_;
    ThreadGroup keepalive_;
    std::once_flag closed_;
};

struct KVTPControl::Peer {
    std::shared_ptr<KVTPControl> control;
    speedresult::ProbeInfo origin;
    PeerReady ready;
};

}  // namespace kestrava
