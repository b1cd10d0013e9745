#pragma once
#include <atomic>
#include <cstdint>
#include <utility>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UptimeClock.hpp"
#include "ProbeServer/Protocol/LoadCounters.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"

namespace kestrava {

// One load test as the reactors see it: the token its connections must carry,
// the limit of simultaneous connections and the counters every reactor
// updates. Shared by the control session, the server core and every admitted
// connection; the counters are atomic, `ended` closes admission.
class LoadRun {
public:
    LoadRun(std::uint64_t id, SessionToken session, IPv4Address peer, std::int64_t maxConnections,
            UptimeInstant started, SessionQueueRef queue)
        : id(id),
          session(session),
          peer(peer),
          maxConnections(maxConnections),
          started(started),
          queue(std::move(queue)) {}
    LoadRun(const LoadRun&) = delete;
    LoadRun& operator=(const LoadRun&) = delete;

    const std::uint64_t id;
    const SessionToken session;
    const IPv4Address peer;
    const std::int64_t maxConnections;
    const UptimeInstant started;
    const SessionQueueRef queue;

    std::atomic<bool> ended{false};
    std::atomic<std::int64_t> active{0};
    std::atomic<std::int64_t> peak{0};
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> rejected{0};
    std::atomic<std::uint64_t> closedByClient{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> rxBytes{0};
    std::atomic<std::uint64_t> txBytes{0};

    // Takes one place below maxConnections (raising peak); false when full.
    bool takePlace() noexcept;
    void givePlace() noexcept { active.fetch_sub(1, std::memory_order_relaxed); }

    // Each counter read on its own: not one consistent snapshot.
    LoadCounters counters() const noexcept;
};

}  // namespace kestrava
