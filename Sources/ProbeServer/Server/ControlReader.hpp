#pragma once
#include <condition_variable>
#include <cstdint>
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

        // Frames posted and not yet taken by the session, in bytes (each
        // charged its body plus frameCharge). The reader waits for room
        // before posting the next one.
        std::mutex flowMutex;
        std::condition_variable room;
        std::int64_t queuedBytes = 0;

        // The session took a frame of this body size.
        void frameTaken(std::size_t bodySize);
        // Wakes a reader waiting for room (the session is ending).
        void wake();
    };

    // What a frame costs beyond its body: the event and its allocation.
    static constexpr std::int64_t frameCharge = 64;

    static constexpr std::size_t readSize = 16 * 1024;
    static constexpr int pollMs = 500;

    // The reader borrows the shared socket's descriptor. queueLimit: the bytes
    // of frames that may wait for the session (at least one frame always fits).
    ControlReader(SessionQueueRef queue, std::shared_ptr<Shared> shared, std::int64_t queueLimit)
        : fd_(shared->socket.get()), queue_(std::move(queue)), shared_(std::move(shared)), queueLimit_(queueLimit) {}

    void run();

    // The session's side of ending: true when the reader finished in time
    // (the session closes the socket), false when the reader will close it.
    static bool awaitOrHandOver(Shared& shared, double seconds);

private:
    void finish();
    // Posts one frame once there is room for it; false when told to stop meanwhile.
    bool post(Bytes body);

    int fd_;
    SessionQueueRef queue_;
    std::shared_ptr<Shared> shared_;
    std::int64_t queueLimit_;
};

}  // namespace kestrava
