#pragma once
#include "ProbeServer/Status/ProbeServerStatus.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestrava {

class MainExecutor;

// One subscriber's view of the status board. It keeps only the newest status
// it has not read yet: a reader that falls behind sees the latest status, not
// the history. The first status is the one current when it subscribed.
// Ending it (cancel() or destruction) removes it from the board.
class StatusSubscription {
public:
    using Callback = std::function<void(const ProbeServerStatus&)>;
    class Mailbox;

    ~StatusSubscription();
    StatusSubscription(const StatusSubscription&) = delete;
    StatusSubscription& operator=(const StatusSubscription&) = delete;

    // Pull form (subscriptions made without a callback). The next status not
    // yet read, waiting for one; nullopt once the subscription has ended (or
    // the board is gone), or when the time-out passes.
    std::optional<ProbeServerStatus> next();
    std::optional<ProbeServerStatus> next(std::chrono::nanoseconds timeout);
    std::optional<ProbeServerStatus> tryNext();

    // Ends the subscription. No callback starts after it returns, and one
    // running on another thread has finished (a callback may cancel its own
    // subscription).
    void cancel();
    bool isFinished() const;

private:
    friend class StatusBoard;
    struct BoardLink;
    StatusSubscription(std::shared_ptr<Mailbox> mailbox, std::weak_ptr<BoardLink> board, std::uint64_t id);

    std::shared_ptr<Mailbox> mailbox_;
    std::weak_ptr<BoardLink> board_;
    std::uint64_t id_;
};

}  // namespace kestrava
