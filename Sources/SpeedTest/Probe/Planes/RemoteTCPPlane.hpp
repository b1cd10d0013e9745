#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Planes/TCPPlane.hpp"
#include "SpeedTest/Probe/Protocol/PeerReplies.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"

namespace kestrava {

// TCP streams an origin probe runs towards its target on this client's
// request; the plane keeps the newest counters the origin reports.
class RemoteTCPPlane final : public TCPPlane {
public:
    static constexpr double openTimeout = 8.0;
    static constexpr double settleSeconds = 1.5;
    static constexpr const char* openWaitingFor = "conexões de dados da origem com o destino";

    // Subscribes to the origin's reports, asks for the streams and returns
    // once the origin has opened them. Throws ProbeFailure (the origin's
    // error, no confirmation within 8 s, a send failure) or ProbeCancelled;
    // the subscription is removed then.
    static std::shared_ptr<RemoteTCPPlane> open(std::shared_ptr<KVTPControl> control, SpeedDirection direction,
                                                int streams, std::stop_token stop = {});

    RemoteTCPPlane(std::shared_ptr<KVTPControl> control, SpeedDirection direction, int streams);
    ~RemoteTCPPlane() override;
    RemoteTCPPlane(const RemoteTCPPlane&) = delete;
    RemoteTCPPlane& operator=(const RemoteTCPPlane&) = delete;

    std::uint64_t bytes() const override;
    bool finishedAll() const override;
    std::optional<ProbeFailure> firstError() const override { return std::nullopt; }
    void startReceiving() override {}
    void startSending() override {}
    void sampleSender(bool) override {}
    std::optional<double> downloadSeconds(std::uint64_t startedAt) const override;
    speedresult::TCPStats senderStats() const override;
    // Waits up to 1.5 s for the origin to report every stream finished.
    void settle() override;
    // Asks the origin to stop streams still running, then unsubscribes. Never throws.
    void cleanup() override;

    std::optional<PeerCounters> counters() const;

private:
    std::int64_t finishedStreams() const;
    void unsubscribe();

    std::shared_ptr<KVTPControl> control_;
    SpeedDirection direction_;
    int streams_;
    mutable std::mutex mutex_;
    std::optional<PeerCounters> counters_;
    std::optional<std::int64_t> subscription_;
    std::once_flag cleaned_;
};

}  // namespace kestrava
