#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Epoll/Epoll.hpp"
#include "Platform/Epoll/UserEvent.hpp"
#include "ProbeServer/Engine/Reactor/AcceptedSocket.hpp"
#include "ProbeServer/Engine/Reactor/ReactorCommand.hpp"

namespace kestrava {

// One reactor: an epoll instance, its wake-up event and the inbox through
// which the accept loop and the server core hand it sockets and commands. The
// inbox is the only part another thread touches; the loop (ReactorLoop) runs
// on the reactor's own thread.
class Reactor {
public:
    struct Inbox {
        std::vector<AcceptedSocket> sockets;
        std::vector<ReactorCommand> commands;
        // Pending connections to close to make room for others (their identifiers).
        std::vector<std::uint64_t> evictions;
        bool stopped = false;
    };

    // Throws ReactorStartError: "Não foi possível criar o epoll (…)." when the
    // epoll instance or its wake-up cannot be made, "Não foi possível preparar
    // o kqueue (…)." when the wake-up cannot be registered.
    explicit Reactor(int index);
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;

    int index() const noexcept { return index_; }
    Epoll& epoll() noexcept { return *epoll_; }
    int wakeDescriptor() const noexcept { return wake_->descriptor(); }

    // Appends under the inbox lock and wakes the loop when the inbox was empty
    // (one wake-up per batch). False when the reactor has stopped: a socket
    // is closed then, and the caller leaves the command's group.
    bool post(AcceptedSocket socket);
    bool post(ReactorCommand command);
    // Asks the loop to close one pending connection, unless its preamble has
    // arrived by the time the loop reads it.
    bool evict(std::uint64_t id);
    // Wakes the loop without posting anything (the server's stop).
    void wakeUp() noexcept { wake_->trigger(); }

    // Loop side: both lists, leaving them empty.
    Inbox takeInbox();
    // Loop side, at shut-down: marks the inbox stopped and takes what is left.
    Inbox closeInbox();
    // Loop side: resets the wake-up event.
    void drainWake() noexcept { wake_->drain(); }

private:
    template <class Item>
    bool append(std::vector<Item> Inbox::*list, Item item);

    int index_;
    std::unique_ptr<Epoll> epoll_;
    std::unique_ptr<UserEvent> wake_;
    std::mutex mutex_;
    Inbox inbox_;
};

}  // namespace kestrava
