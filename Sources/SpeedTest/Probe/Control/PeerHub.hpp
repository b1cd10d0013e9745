#pragma once
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"

namespace kestrava {

// Where the origin's replies to peer requests arrive. A request waits for the
// first reply its predicate accepts; subscribers see every reply; nothing is
// kept for later. Handlers and predicates run on the connection's reader thread.
class PeerHub {
public:
    using Handler = std::function<void(const KVTPIncoming&)>;
    using Match = std::function<bool(const KVTPIncoming&)>;

    PeerHub() = default;
    PeerHub(const PeerHub&) = delete;
    PeerHub& operator=(const PeerHub&) = delete;

    // Registers the request, then calls send (a reply that arrives while it
    // writes still counts), then waits up to timeout seconds. Throws send's
    // error, the close error, ProbeFailure::noResponse(waitingFor), the
    // oldest-request failure, or ProbeCancelled.
    KVTPIncoming request(double timeout, const std::string& waitingFor, const std::function<void()>& send,
                         const Match& until, std::stop_token stop = {});

    std::int64_t subscribe(Handler handler);
    // Unknown identifiers are ignored. A dispatch already under way may still
    // call the handler once.
    void unsubscribe(std::int64_t id);

    // Reader thread only: subscribers first, then the oldest accepting request.
    void dispatch(const KVTPIncoming& message);
    // Reader thread only: fails the oldest pending request; false when none.
    bool failOldest(std::exception_ptr error);
    // Fails every pending and every later request; the first error stays.
    void close(std::exception_ptr error);

    std::size_t pendingRequests() const;

private:
    struct Slot {
        std::mutex mutex;
        std::condition_variable_any done;
        bool resolved = false;
        std::optional<KVTPIncoming> message;
        std::exception_ptr error;
    };
    struct Waiter {
        std::int64_t id;
        Match match;
        std::shared_ptr<Slot> slot;
    };

    static void complete(const std::shared_ptr<Slot>& slot, std::optional<KVTPIncoming> message,
                         std::exception_ptr error);
    // Removes the waiter; true when it was still registered.
    bool take(std::int64_t id, std::shared_ptr<Slot>& slot);

    mutable std::mutex mutex_;
    std::int64_t next_ = 0;
    std::map<std::int64_t, std::shared_ptr<Handler>> handlers_;
    std::list<Waiter> waiters_;
    std::exception_ptr closed_;
};

}  // namespace kestrava
