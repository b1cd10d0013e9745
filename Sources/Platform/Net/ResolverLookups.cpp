#include "Platform/Net/ResolverLookups.hpp"

#include "Platform/ThreadName.hpp"
#include "Platform/UptimeClock.hpp"

#include <resolv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kestrava {

namespace {

// This process's instance of a state kept per process. A child made by fork
// without exec has none of the parent's lookup threads, so it starts from a
// fresh one (the inherited one may even be locked for good by a thread of
// the parent). None is ever destroyed: a detached lookup may still use it
// while the process ends.
template <typename State>
State& ofThisProcess(std::atomic<State*>& current) {
    const pid_t self = ::getpid();
    State* known = current.load(std::memory_order_acquire);
    while (!known || known->owner != self) {
        auto* fresh = new State(self, known);
        if (current.compare_exchange_strong(known, fresh, std::memory_order_acq_rel)) return *fresh;
        delete fresh;
    }
    return *known;
}

struct ResolverTable {
    ResolverTable(pid_t process, ResolverTable* parent) : owner(process), inherited(parent) {}
    const pid_t owner;
    ResolverTable* const inherited;  // kept reachable
    std::mutex lock;
};

std::atomic<ResolverTable*> resolverTable{nullptr};

// One call handed to a lookup thread; shared by it and the caller, so that
// whichever lets go last frees it.
struct Call {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

}  // namespace

struct ResolverLookups::Places {
    Places(pid_t process, Places* parent) : owner(process), inherited(parent) {}
    const pid_t owner;
    Places* const inherited;  // kept reachable; its lookups ran in the parent
    std::mutex lock;
    std::condition_variable freed;
    int taken = 0;
};

namespace {
std::atomic<ResolverLookups*> everySet{nullptr};
}  // namespace

ResolverLookups::ResolverLookups(std::string threadName, int maximum)
    : threadName_(std::move(threadName)), maximum_(std::max(maximum, 1)) {}

ResolverLookups& ResolverLookups::create(std::string threadName, int maximum) {
    auto* made = new ResolverLookups(std::move(threadName), maximum);
    made->next_ = everySet.load(std::memory_order_relaxed);
    while (!everySet.compare_exchange_weak(made->next_, made, std::memory_order_acq_rel)) {}
    return *made;
}

ResolverLookups::Places& ResolverLookups::places() { return ofThisProcess(current_); }

void ResolverLookups::prepareResolver() {
    std::lock_guard guard(ofThisProcess(resolverTable).lock);
    (void)::res_init();
}

ResolverLookups::Ending ResolverLookups::run(std::function<void()> ask, UptimeInstant deadline,
                                             const std::function<bool()>& cancelled) {
    // Asked outside every lock: `cancelled` is the caller's code.
    auto gaveUp = [&]() -> std::optional<Ending> {
        if (cancelled && cancelled()) return Ending::cancelled;
        if (UptimeClock::now() >= deadline) return Ending::timedOut;
        return std::nullopt;
    };
    // Short slices, so that a cancellation is seen soon.
    auto waitSlice = [&](std::condition_variable& signal, std::unique_lock<std::mutex>& guard) {
        const Duration left = std::max(deadline - UptimeClock::now(), Duration::zero());
        signal.wait_for(guard, std::min<Duration>(left, std::chrono::milliseconds(50)));
    };

    Places* pool = &places();
    for (;;) {
        if (auto ending = gaveUp()) return *ending;
        std::unique_lock guard(pool->lock);
        if (pool->taken < maximum_) {
            ++pool->taken;
            break;
        }
        // Every place held by a lookup the system has not answered yet.
        waitSlice(pool->freed, guard);
    }

    auto call = std::make_shared<Call>();
    try {
        std::thread([call, pool, ask = std::move(ask), name = threadName_] {
            setCurrentThreadName(name);
            try {
                ask();
            } catch (...) {
                // Counts as an answer with nothing in it.
            }
            {
                std::lock_guard guard(call->lock);
                call->finished = true;
            }
            call->done.notify_all();
            {
                std::lock_guard guard(pool->lock);
                --pool->taken;
            }
            pool->freed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard guard(pool->lock);
            --pool->taken;
        }
        pool->freed.notify_all();
        return Ending::noThread;
    }

    std::unique_lock guard(call->lock);
    while (!call->finished) {
        guard.unlock();
        if (auto ending = gaveUp()) return *ending;  // the lookup ends on its own
        guard.lock();
        if (!call->finished) waitSlice(call->done, guard);
    }
    return Ending::answered;
}

}  // namespace kestrava
