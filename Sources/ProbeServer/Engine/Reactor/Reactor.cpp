#include "ProbeServer/Engine/Reactor/Reactor.hpp"

#include "Platform/SystemErrorText.hpp"

#include <cstring>
#include <system_error>

#include "ProbeServer/Engine/Reactor/ReactorStartError.hpp"

namespace kestrava {

Reactor::Reactor(int index) : index_(index) {
    try {
        epoll_ = std::make_unique<Epoll>();
        wake_ = std::make_unique<UserEvent>();
    } catch (const std::system_error& e) {
        throw ReactorStartError("Não foi possível criar o epoll (" + std::string(systemErrorText(e.code().value())) +
                                ").");
    }
    // Its tag carries the descriptor and identifier 0; the loop tells it apart
    // by the descriptor, which no connection can hold while it is open.
    if (const int code = epoll_->add(wake_->descriptor(), EPOLLIN, static_cast<std::uint32_t>(wake_->descriptor()));
        code != 0)
        throw ReactorStartError("Não foi possível preparar o epoll (" + systemErrorText(code) + ").");
}

template <class Item>
bool Reactor::append(std::vector<Item> Inbox::*list, Item item) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        if (inbox_.stopped) return false;
        wasEmpty = inbox_.sockets.empty() && inbox_.commands.empty() && inbox_.evictions.empty();
        (inbox_.*list).push_back(std::move(item));
    }
    if (wasEmpty) wake_->trigger();
    return true;
}

bool Reactor::post(AcceptedSocket socket) { return append(&Inbox::sockets, std::move(socket)); }
bool Reactor::post(ReactorCommand command) { return append(&Inbox::commands, std::move(command)); }
bool Reactor::evict(std::uint64_t id) { return append(&Inbox::evictions, id); }

Reactor::Inbox Reactor::takeInbox() {
    Inbox taken;
    std::lock_guard lock(mutex_);
    taken.sockets.swap(inbox_.sockets);
    taken.commands.swap(inbox_.commands);
    taken.evictions.swap(inbox_.evictions);
    return taken;
}

Reactor::Inbox Reactor::closeInbox() {
    Inbox taken;
    std::lock_guard lock(mutex_);
    inbox_.stopped = true;
    taken.sockets.swap(inbox_.sockets);
    taken.commands.swap(inbox_.commands);
    taken.evictions.swap(inbox_.evictions);
    taken.stopped = true;
    return taken;
}

}  // namespace kestrava
