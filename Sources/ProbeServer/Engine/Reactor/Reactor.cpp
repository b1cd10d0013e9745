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

bool Reactor::post(AcceptedSocket socket) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        if (inbox_.stopped) return false;
        wasEmpty = inbox_.sockets.empty() && inbox_.commands.empty();
        inbox_.sockets.push_back(std::move(socket));
    }
    if (wasEmpty) wake_->trigger();
    return true;
}

bool Reactor::post(ReactorCommand command) {
    bool wasEmpty;
    {
        std::lock_guard lock(mutex_);
        if (inbox_.stopped) return false;
        wasEmpty = inbox_.sockets.empty() && inbox_.commands.empty();
        inbox_.commands.push_back(std::move(command));
    }
    if (wasEmpty) wake_->trigger();
    return true;
}

Reactor::Inbox Reactor::takeInbox() {
    Inbox taken;
    std::lock_guard lock(mutex_);
    taken.sockets.swap(inbox_.sockets);
    taken.commands.swap(inbox_.commands);
    return taken;
}

Reactor::Inbox Reactor::closeInbox() {
    Inbox taken;
    std::lock_guard lock(mutex_);
    inbox_.stopped = true;
    taken.sockets.swap(inbox_.sockets);
    taken.commands.swap(inbox_.commands);
    taken.stopped = true;
    return taken;
}

}  // namespace kestrava
