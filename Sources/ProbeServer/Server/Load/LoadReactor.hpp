#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "Platform/Epoll/TimerHeap.hpp"
#include "ProbeServer/Engine/Reactor/LoadConnectionHandler.hpp"
#include "ProbeServer/Protocol/LoadRefusal.hpp"
#include "ProbeServer/Server/Load/LoadConnection.hpp"

namespace kestrava {

class ReactorLoop;
class ServerCore;

namespace detail {

// The load connections of one reactor, served inside its loop: admission
// into the running load run, the byte-stream parser, responses in request
// order, the paced download stream and the counters of the run. No thread
// and no timer per connection: paced connections sleep in one heap of
// wake-up times; each read event takes at most 4 × 64 KiB and each write turn
// at most 1 MiB, so that one busy connection cannot starve the others.
class LoadReactor : public LoadConnectionHandler {
public:
    static constexpr std::size_t readsPerEvent = 4;
    static constexpr std::size_t writeBudget = 1'048'576;
    // Reads of what a client sent before its farewell, after a failed write:
    // an upload's receive queue may hold megabytes ahead of the 'X'.
    static constexpr std::size_t drainReadsAfterFailedWrite = 1'024;

    LoadReactor(ReactorLoop& loop, ServerCore& core);
    ~LoadReactor() override;

    void admit(PendingSocket socket) override;
    bool handle(int fd, std::uint64_t tag, std::uint32_t events) override;
    std::optional<UptimeInstant> nextWake() const override { return wakes_.earliest(); }
    void fireWakes(UptimeInstant now) override;
    void closeRun(std::uint64_t runID) override;
    void shutdown() override;

    std::size_t connectionCount() const noexcept { return loads_.size(); }

private:
    void refuse(const PendingSocket& socket, LoadRefusal reason);
    // Each returns false when the connection was closed (and is gone).
    bool receive(LoadConnection& conn);
    bool consume(LoadConnection& conn, std::size_t count);
    bool writeLoad(LoadConnection& conn);
    bool prepareNext(LoadConnection& conn, UptimeInstant now);
    // Bytes written, 0 when the socket would block, -1 when the write failed.
    std::int64_t writeCurrent(LoadConnection& conn, std::size_t limit);
    void setRead(LoadConnection& conn, bool on);
    void setWrite(LoadConnection& conn, bool on);
    void updateInterest(LoadConnection& conn);
    void scheduleWake(LoadConnection& conn, UptimeInstant now);
    // Resets the peer, gives the run's place back and forgets the connection.
    void close(LoadConnection& conn);
    static bool closedByClient(const LoadConnection& conn) noexcept;

    ReactorLoop& loop_;
    ServerCore& core_;
    std::span<std::uint8_t> readBuffer_;
    std::span<const std::uint8_t> block_;
    std::unordered_map<int, std::unique_ptr<LoadConnection>> loads_;
    TimerHeap wakes_;
};

}  // namespace detail

}  // namespace kestrava
