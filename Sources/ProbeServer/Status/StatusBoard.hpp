#pragma once
#include "ProbeServer/Status/ProbeServerStatus.hpp"
#include "ProbeServer/Status/StatusSubscription.hpp"

#include <cstddef>
#include <functional>
#include <memory>

namespace kestrava {

class MainExecutor;

// Holds the server's status. Every writer changes it through update(), which
// publishes the new status only when it differs from the old one. Delivery
// happens after the lock is released, so a slow subscriber never holds up a
// writer; each subscriber keeps only the newest status, and never sees an
// older status after a newer one.
class StatusBoard {
public:
    explicit StatusBoard(ProbeServerStatus initial = {});
    // Ends every subscription still open (their readers see the end).
    ~StatusBoard();
    StatusBoard(const StatusBoard&) = delete;
    StatusBoard& operator=(const StatusBoard&) = delete;

    ProbeServerStatus current() const;

    // Runs the change on the status under the lock; publishes when something
    // changed. A change that throws leaves the status as it was. True when
    // it published.
    bool update(const std::function<void(ProbeServerStatus&)>& change);

    // A pull subscription: read it with next().
    std::unique_ptr<StatusSubscription> stream();
    // Calls onStatus after the lock, on the thread of a writer that finds the
    // subscriber idle, one call at a time; writers arriving meanwhile only
    // leave the newest status for that call's next pass and go on. Keep it
    // short: the writer that runs it waits for it. The current status is
    // delivered before stream() returns.
    std::unique_ptr<StatusSubscription> stream(StatusSubscription::Callback onStatus);
    // Calls onStatus on the executor's thread with the newest status; at most
    // one job per subscriber waits in the executor at a time.
    std::unique_ptr<StatusSubscription> stream(MainExecutor& executor, StatusSubscription::Callback onStatus);

    std::size_t subscriberCount() const;

private:
    std::unique_ptr<StatusSubscription> subscribe(std::shared_ptr<StatusSubscription::Mailbox> mailbox);
    std::shared_ptr<StatusSubscription::BoardLink> link_;
};

}  // namespace kestrava
