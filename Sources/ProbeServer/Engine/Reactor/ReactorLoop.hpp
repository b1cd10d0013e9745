#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "ProbeServer/Engine/Reactor/LoadConnectionHandler.hpp"
#include "ProbeServer/Engine/Reactor/PendingSocket.hpp"
#include "ProbeServer/Engine/Reactor/Reactor.hpp"
#include "ProbeServer/Engine/Reactor/ReactorHost.hpp"

namespace kestrava {

// The event loop of one reactor thread: reads every accepted connection's
// opening bytes without blocking, closes those that are wrong or late, and
// dispatches the rest by type. Made on the reactor's thread, lives for its run.
//
// Epoll events carry tag(fd, id): the descriptor and the low 32 bits of the
// connection identifier, so that an event for a descriptor number that was
// closed and reused meanwhile is recognised as stale and ignored.
class ReactorLoop {
public:
    static constexpr std::size_t eventCapacity = 512;
    static constexpr std::size_t readBufferSize = 64 * 1024;
    static constexpr Duration longestWait = std::chrono::seconds(1);
    // The deadline list is compacted past this many consumed entries.
    static constexpr std::size_t compactAfter = 1024;

    ReactorLoop(Reactor& reactor, ReactorHost& host);
    ~ReactorLoop();
    ReactorLoop(const ReactorLoop&) = delete;
    ReactorLoop& operator=(const ReactorLoop&) = delete;

    // Runs until the host is stopping, then shuts down (closes everything it holds).
    void run();

    static std::uint64_t tag(int fd, std::uint64_t id) noexcept {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32) | static_cast<std::uint32_t>(fd);
    }
    static int tagDescriptor(std::uint64_t tag) noexcept { return static_cast<int>(static_cast<std::uint32_t>(tag)); }
    static bool tagMatches(std::uint64_t tag, std::uint64_t id) noexcept {
        return static_cast<std::uint32_t>(tag >> 32) == static_cast<std::uint32_t>(id);
    }

    // For the load handler.
    Reactor& reactor() noexcept { return reactor_; }
    ReactorHost& host() noexcept { return host_; }
    Epoll& epoll() noexcept { return reactor_.epoll(); }
    std::span<std::uint8_t> readBuffer() noexcept { return readBuffer_; }
    std::span<const std::uint8_t> block() const noexcept { return block_; }

    std::size_t pendingCount() const noexcept { return pending_.size(); }

private:
    struct Deadline {
        int fd;
        std::uint64_t id;
        UptimeInstant at;
    };

    void drainInbox();
    void onEvent(const epoll_event& event);
    void readPreamble(PendingSocket& socket);
    void closePending(int fd);
    void evict(std::uint64_t id);
    void expireDeadlines(UptimeInstant now);
    // Leaves the preamble stage for a blocking descriptor the loop forgets.
    PendingSocket detach(int fd);
    void handOffControl(int fd);
    void handOffData(int fd);
    void admitLoad(int fd);
    void refuseLoad(const PendingSocket& socket);
    void shutdown();

    Reactor& reactor_;
    ReactorHost& host_;
    std::unique_ptr<LoadConnectionHandler> load_;
    std::unordered_map<int, PendingSocket> pending_;
    std::vector<Deadline> deadlines_;
    std::size_t deadlineHead_ = 0;
    std::vector<epoll_event> events_;
    std::vector<std::uint8_t> readBuffer_;
    std::vector<std::uint8_t> block_;
    std::int64_t waitFailures_ = 0;
};

}  // namespace kestrava
