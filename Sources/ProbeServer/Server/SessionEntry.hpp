#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "LanCore/Address/IPv4Address.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"
#include "ProbeServer/Server/UDPRegistration.hpp"

namespace kestrava {

// A control session that completed hello, as the server core lists it by token.
class SessionEntry {
public:
    SessionEntry(SessionQueueRef queue, IPv4Address peer) : queue(std::move(queue)), peer(peer) {}

    const SessionQueueRef queue;
    const IPv4Address peer;

    // The UDP service stores the client's registration; the session takes it.
    void storeRegistration(const UDPRegistration& registration) {
        std::lock_guard lock(mutex_);
        registration_ = registration;
    }
    std::optional<UDPRegistration> takeRegistration() {
        std::lock_guard lock(mutex_);
        auto taken = registration_;
        registration_.reset();
        return taken;
    }
    void clearRegistration() {
        std::lock_guard lock(mutex_);
        registration_.reset();
    }

private:
    std::mutex mutex_;
    std::optional<UDPRegistration> registration_;
};

using SessionEntryRef = std::shared_ptr<SessionEntry>;

}  // namespace kestrava
