#pragma once
#include <memory>
#include <mutex>
#include <semaphore>

#include "Base/StopFlag.hpp"
#include "Platform/UniqueFd.hpp"
#include "ProbeServer/Server/SessionEvent.hpp"

namespace kestrava {

// The reader thread of a control session ("Kestrava.probe.control"): turns
// the socket's bytes into Frame, BadLength and Closed events. It touches only
// the descriptor, the queue and its shared state, never the session.
class ControlReader {
public:
    // What the reader shares with its session, the socket among it. When the
    // session gives up waiting for the reader, the reader closes the socket
    // when it ends, so that a descriptor number is never reused under a
    // running read.
    struct Shared {
        UniqueFd socket;
        StopFlag stop;
        std::binary_semaphore done{0};
        std::mutex mutex;
        bool finished = false;
        bool closeOnExit = false;
    };

    static constexpr std::size_t readSize = 16 * 1024;
    static constexpr int pollMs = 500;

    // The reader borrows the shared socket's descriptor.
    ControlReader(SessionQueueRef queue, std::shared_ptr<Shared> shared)
        : fd_(shared->socket.get()), queue_(std::move(queue)), shared_(std::move(shared)) {}

    void run();

    // The session's side of ending: true when the reader finished in time
    // (the session closes the socket), false when the reader will close it.
    static bool awaitOrHandOver(Shared& shared, double seconds);

private:
    void finish();

    int fd_;
    SessionQueueRef queue_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kestrava
