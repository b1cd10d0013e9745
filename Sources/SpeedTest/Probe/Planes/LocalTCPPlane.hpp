#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "Base/StopFlag.hpp"
#include "LanCore/Address/IPv4Address.hpp"
#include "SpeedTest/Probe/Planes/TCPPlane.hpp"
#include "SpeedTest/Probe/Planes/TCPStreamState.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"
#include "SpeedTest/Probe/Sockets/TCPConnectionSample.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"
#include "SpeedTest/Probe/Sockets/ThreadGroup.hpp"
#include "SpeedTest/Results/SpeedDirection.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"

namespace kestrava {

// TCP streams this computer runs itself: one data connection per stream, one
// sender or receiver thread per connection. The stream threads hold only the
// shared pieces (socket, counter, state, stop flag), never the plane.
class LocalTCPPlane final : public TCPPlane {
public:
    // What an upload stream sends: the first half of the shared upload block,
    // repeated (by sendfile from a memory file of it, else by send).
    static constexpr std::size_t sendWindow = 131'072;
    static constexpr std::size_t receiveBuffer = 262'144;
    // Repeats of a send that moved nothing before the stream gives up quietly.
    static constexpr int fruitlessRepeats = 30;

    // Connects every stream at once and writes its data opening. Throws the
    // first failing stream's ProbeFailure (the others are closed), or
    // ProbeCancelled when stop is triggered.
    static std::shared_ptr<LocalTCPPlane> open(IPv4Address host, std::uint16_t port,
                                               std::optional<std::uint32_t> interfaceIndex, double timeout,
                                               SpeedDirection direction, int streams, const KVTPSession& session,
                                               std::stop_token stop = {});

    // Over sockets already connected; position i is stream i.
    explicit LocalTCPPlane(std::vector<std::shared_ptr<TCPSocket>> sockets);
    ~LocalTCPPlane() override;
    LocalTCPPlane(const LocalTCPPlane&) = delete;
    LocalTCPPlane& operator=(const LocalTCPPlane&) = delete;

    std::uint64_t bytes() const override { return counter_->value(); }
    bool finishedAll() const override;
    std::optional<ProbeFailure> firstError() const override { return state_->first(); }
    void startReceiving() override;
    void startSending() override;
    void sampleSender(bool final) override;
    std::optional<double> downloadSeconds(std::uint64_t startedAt) const override;
    speedresult::TCPStats senderStats() const override;
    void settle() override {}
    void cleanup() override;

    const std::vector<std::shared_ptr<TCPSocket>>& sockets() const noexcept { return sockets_; }
    const std::shared_ptr<ByteCounter>& counter() const noexcept { return counter_; }
    const std::shared_ptr<TCPStreamState>& state() const noexcept { return state_; }

    // The loops a stream thread runs, usable on their own.
    static void sendLoop(TCPSocket& socket, ByteCounter& counter, const StopFlag& stop, TCPStreamState& state);
    static void receiveLoop(TCPSocket& socket, ByteCounter& counter, const StopFlag& stop, TCPStreamState& state);

    // The samples by stream, as kept for senderStats().
    std::map<int, TCPConnectionSample> samples() const;
    // Keeps one reading of stream's socket: a running one also feeds the
    // round-trip figures; a final one never replaces a fuller earlier one.
    void storeSample(int stream, const TCPConnectionSample& sample, bool final);

private:
    struct Sender {
        std::map<int, TCPConnectionSample> samples;
        std::vector<double> srtt;
        std::optional<double> rttMinimum;
    };

    void startThreads(bool sending);
    void store(int stream, const TCPConnectionSample& sample, bool final);

    std::vector<std::shared_ptr<TCPSocket>> sockets_;
    std::shared_ptr<StopFlag> stop_ = std::make_shared<StopFlag>();
    std::shared_ptr<ByteCounter> counter_ = std::make_shared<ByteCounter>();
    std::shared_ptr<TCPStreamState> state_ = std::make_shared<TCPStreamState>();
    mutable std::mutex senderMutex_;
    Sender sender_;
    std::atomic<bool> started_{false};
    std::once_flag cleaned_;
    ThreadGroup threads_;  // last: joined before the pieces above go
};

}  // namespace kestrava
