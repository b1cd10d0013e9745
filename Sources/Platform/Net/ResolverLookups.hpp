#pragma once
#include "Platform/UptimeClock.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrava {

// Blocking calls of the system's resolver (getaddrinfo, getnameinfo), each on
// a named thread of its own, so that a caller can give up at its deadline or
// when cancelled while the resolver goes on asking. At most `maximum` run at
// once, those already given up included. The threads are detached, so that
// the process's exit never waits for the resolver; a call that was given up
// on frees what it holds when it ends. A set of lookups lives as long as the
// process, since its threads may outlive every caller.
class ResolverLookups {
public:
    // A new set; `threadName` is the full name each lookup thread gets.
    static ResolverLookups& create(std::string threadName, int maximum);
    ResolverLookups(const ResolverLookups&) = delete;
    ResolverLookups& operator=(const ResolverLookups&) = delete;

    enum class Ending { answered, timedOut, cancelled, noThread };

    // Runs `ask` on a lookup thread and waits until it returns (answered),
    // until the deadline of the uptime clock (timedOut) or until `cancelled`
    // says so (asked every few tens of milliseconds; may be empty). A caller
    // that finds every place taken waits for one in the same way. `ask` must
    // own what it touches: once given up on, it outlives the call. Whatever
    // `ask` wrote is visible to the caller when the ending is `answered`.
    // noThread: the system refused a thread; nothing was asked.
    Ending run(std::function<void()> ask, UptimeInstant deadline, const std::function<bool()>& cancelled = {});

    int maximum() const noexcept { return maximum_; }

    // The C library keeps the resolver settings of every thread in one shared
    // table, guarded by a lock of its own that the thread sanitizer cannot
    // see. Each lookup joins that table here, one thread at a time, before it
    // asks; `ask` calls it first.
    static void prepareResolver();

private:
    struct Places;
    ResolverLookups(std::string threadName, int maximum);
    ~ResolverLookups() = default;
    Places& places();

    const std::string threadName_;
    const int maximum_;
    std::atomic<Places*> current_{nullptr};
    ResolverLookups* next_ = nullptr;  // every set stays reachable from the first
};

}  // namespace kestrava
