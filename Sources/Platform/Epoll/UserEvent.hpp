#pragma once
#include "Platform/UniqueFd.hpp"

namespace kestrava {

// A wake-up that other threads trigger and one loop waits for, on an eventfd.
// Triggers coalesce: any number of them before the loop drains wakes it once.
class UserEvent {
public:
    // Throws std::system_error when no eventfd can be made.
    UserEvent();
    UserEvent(const UserEvent&) = delete;
    UserEvent& operator=(const UserEvent&) = delete;

    // The descriptor to register for EPOLLIN (non-blocking).
    int descriptor() const noexcept { return fd_.get(); }

    // Any thread. Returns false only when the kernel refused the write.
    bool trigger() noexcept;
    // The waiting loop, after the event fired: resets it.
    void drain() noexcept;

private:
    UniqueFd fd_;
};

}  // namespace kestrava
