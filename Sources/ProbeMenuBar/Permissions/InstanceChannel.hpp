#pragma once
#include "Platform/UniqueFd.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrava {

// The running copy's ear: a Unix socket beside the single-instance lock on
// which a second copy asks it to come forward before leaving. Only the
// lock's holder listens; requests from another user are dropped unread.
class InstanceChannel {
public:
    // The socket beside the lock: "kestrava-probe.lock" → "kestrava-probe.socket".
    static std::filesystem::path pathBeside(const std::filesystem::path& lock);

    explicit InstanceChannel(std::filesystem::path path);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // Listens, replacing a socket left by a copy that ended (call it only
    // while holding the lock). False when the socket cannot be made.
    bool listen();
    // The listening descriptor, for the event loop to watch; -1 when none.
    int fd() const noexcept { return listener_.get(); }
    // Every request waiting now, one line each (at most 64 bytes kept).
    std::vector<std::string> takeRequests();

    // Sends one request to the copy listening at path. False when nobody
    // listens there or it could not be written within the time limit.
    static bool tell(const std::filesystem::path& path, const std::string& request,
                     std::chrono::milliseconds limit = std::chrono::milliseconds{1000});

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    UniqueFd listener_;
};

}  // namespace kestrava
