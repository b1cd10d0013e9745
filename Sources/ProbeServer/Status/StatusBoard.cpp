#include "ProbeServer/Status/StatusBoard.hpp"

#include "Platform/MainExecutor.hpp"

#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrava {

using Shared = std::shared_ptr<const ProbeServerStatus>;

// What a subscriber has not read yet, and how it is told.
class StatusSubscription::Mailbox : public std::enable_shared_from_this<StatusSubscription::Mailbox> {
public:
    enum class Mode { pull, inlineCallback, executor };

    Mailbox(Mode mode, Callback callback = nullptr, MainExecutor* executor = nullptr)
        : mode_(mode), callback_(std::move(callback)), executor_(executor) {}

    // Keeps the status when it is newer than anything this subscriber got.
    void deliver(std::uint64_t sequence, Shared status) {
        std::unique_lock lock(mutex_);
        if (finished_ || sequence <= lastSequence_) return;
        lastSequence_ = sequence;
        pending_ = std::move(status);
        switch (mode_) {
        case Mode::pull: changed_.notify_all(); return;
        case Mode::inlineCallback: drain(lock); return;
        case Mode::executor:
            if (posted_) return;
            posted_ = true;
            lock.unlock();
            executor_->post([self = shared_from_this()] { self->runPosted(); });
            return;
        }
    }

    std::optional<ProbeServerStatus> take(std::optional<std::chrono::nanoseconds> timeout) {
        std::unique_lock lock(mutex_);
        auto ready = [this] { return pending_ || finished_; };
        if (!timeout)
            changed_.wait(lock, ready);
        else if (*timeout > std::chrono::nanoseconds(0))
            changed_.wait_for(lock, *timeout, ready);
        if (finished_ || !pending_) return std::nullopt;
        Shared status = std::move(pending_);
        pending_.reset();
        lock.unlock();
        return *status;
    }

    // After it returns, no callback runs any more (except the caller's own).
    void finish() {
        std::unique_lock lock(mutex_);
        finished_ = true;
        pending_.reset();
        changed_.notify_all();
        auto self = std::this_thread::get_id();
        changed_.wait(lock, [&] { return !calling_ || callingThread_ == self; });
    }

    bool finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    // One caller at a time runs the callback; a status arriving meanwhile is
    // picked up by that caller's next pass.
    void drain(std::unique_lock<std::mutex>& lock) {
        if (calling_) return;
        while (pending_ && !finished_) {
            Shared status = std::move(pending_);
            pending_.reset();
            calling_ = true;
            callingThread_ = std::this_thread::get_id();
            lock.unlock();
            try {
                callback_(*status);
            } catch (...) {
                lock.lock();
                calling_ = false;
                changed_.notify_all();
                throw;
            }
            lock.lock();
            calling_ = false;
            changed_.notify_all();
        }
    }

    void runPosted() {
        std::unique_lock lock(mutex_);
        posted_ = false;
        drain(lock);
    }

    const Mode mode_;
    const Callback callback_;
    MainExecutor* const executor_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Shared pending_;
    std::uint64_t lastSequence_ = 0;
    bool finished_ = false;
    bool calling_ = false;
    bool posted_ = false;
    std::thread::id callingThread_;
};

// The board's state; subscriptions hold it weakly, so they never keep it alive.
struct StatusSubscription::BoardLink {
    mutable std::mutex mutex;
    ProbeServerStatus status;
    std::map<std::uint64_t, std::shared_ptr<Mailbox>> subscribers;
    std::uint64_t nextID = 0;
    // Numbers published statuses so a subscriber can drop one that arrives late.
    std::uint64_t sequence = 1;
};

StatusSubscription::StatusSubscription(std::shared_ptr<Mailbox> mailbox, std::weak_ptr<BoardLink> board,
                                       std::uint64_t id)
    : mailbox_(std::move(mailbox)), board_(std::move(board)), id_(id) {}

StatusSubscription::~StatusSubscription() { cancel(); }

std::optional<ProbeServerStatus> StatusSubscription::next() { return mailbox_->take(std::nullopt); }
std::optional<ProbeServerStatus> StatusSubscription::next(std::chrono::nanoseconds timeout) {
    return mailbox_->take(timeout);
}
std::optional<ProbeServerStatus> StatusSubscription::tryNext() { return mailbox_->take(std::chrono::nanoseconds(0)); }

void StatusSubscription::cancel() {
    if (auto board = board_.lock()) {
        std::shared_ptr<Mailbox> removed;
        {
            std::lock_guard lock(board->mutex);
            auto it = board->subscribers.find(id_);
            if (it != board->subscribers.end()) {
                removed = std::move(it->second);
                board->subscribers.erase(it);
            }
        }
        // removed is let go here, outside the board's lock.
    }
    board_.reset();
    mailbox_->finish();
}

bool StatusSubscription::isFinished() const { return mailbox_->finished(); }

StatusBoard::StatusBoard(ProbeServerStatus initial) : link_(std::make_shared<StatusSubscription::BoardLink>()) {
    link_->status = std::move(initial);
}

StatusBoard::~StatusBoard() {
    std::map<std::uint64_t, std::shared_ptr<StatusSubscription::Mailbox>> subscribers;
    {
        std::lock_guard lock(link_->mutex);
        subscribers.swap(link_->subscribers);
    }
    for (auto& [id, mailbox] : subscribers) mailbox->finish();
}

ProbeServerStatus StatusBoard::current() const {
    std::lock_guard lock(link_->mutex);
    return link_->status;
}

bool StatusBoard::update(const std::function<void(ProbeServerStatus&)>& change) {
    Shared published;
    std::uint64_t sequence = 0;
    std::vector<std::shared_ptr<StatusSubscription::Mailbox>> targets;
    {
        std::lock_guard lock(link_->mutex);
        ProbeServerStatus changed = link_->status;
        change(changed);
        if (changed == link_->status) return false;
        link_->status = std::move(changed);
        sequence = ++link_->sequence;
        published = std::make_shared<const ProbeServerStatus>(link_->status);
        targets.reserve(link_->subscribers.size());
        for (auto& [id, mailbox] : link_->subscribers) targets.push_back(mailbox);
    }
    for (auto& mailbox : targets) mailbox->deliver(sequence, published);
    return true;
}

std::unique_ptr<StatusSubscription> StatusBoard::subscribe(std::shared_ptr<StatusSubscription::Mailbox> mailbox) {
    std::uint64_t id, sequence;
    Shared first;
    {
        std::lock_guard lock(link_->mutex);
        if (link_->nextID == std::numeric_limits<std::uint64_t>::max())
            throw std::logic_error("status board subscriber numbers exhausted");
        id = ++link_->nextID;
        link_->subscribers.emplace(id, mailbox);
        sequence = link_->sequence;
        first = std::make_shared<const ProbeServerStatus>(link_->status);
    }
    std::unique_ptr<StatusSubscription> subscription(new StatusSubscription(mailbox, link_, id));
    mailbox->deliver(sequence, std::move(first));
    return subscription;
}

std::unique_ptr<StatusSubscription> StatusBoard::stream() {
    return subscribe(std::make_shared<StatusSubscription::Mailbox>(StatusSubscription::Mailbox::Mode::pull));
}

std::unique_ptr<StatusSubscription> StatusBoard::stream(StatusSubscription::Callback onStatus) {
    return subscribe(std::make_shared<StatusSubscription::Mailbox>(StatusSubscription::Mailbox::Mode::inlineCallback,
                                                                   std::move(onStatus)));
}

std::unique_ptr<StatusSubscription> StatusBoard::stream(MainExecutor& executor, StatusSubscription::Callback onStatus) {
    return subscribe(std::make_shared<StatusSubscription::Mailbox>(StatusSubscription::Mailbox::Mode::executor,
                                                                   std::move(onStatus), &executor));
}

std::size_t StatusBoard::subscriberCount() const {
    std::lock_guard lock(link_->mutex);
    return link_->subscribers.size();
}

}  // namespace kestrava
