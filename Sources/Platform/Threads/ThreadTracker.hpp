#pragma once
#include "Base/StopFlag.hpp"
#include "Platform/Threads/QualityOfService.hpp"
#include "Platform/UptimeClock.hpp"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <stop_token>
#include <string>

namespace kestrava {

// Starts the server's named threads and can wait, with a time limit, for all
// of them to end, so that stopping the server is bounded in time. Every thread
// is joinable and joined by the tracker: none outlives it.
class ThreadTracker {
public:
    static constexpr std::size_t stackSize = 512 * 1024;

    // The stop flag is the one the bodies taking a stop_token watch; one is
    // made when none is given.
    explicit ThreadTracker(std::shared_ptr<StopFlag> stop = nullptr);
    // Sets the stop flag and joins every thread, however long that takes.
    ~ThreadTracker();
    ThreadTracker(const ThreadTracker&) = delete;
    ThreadTracker& operator=(const ThreadTracker&) = delete;

    // Starts one thread running body, with the full name (the kernel gets a
    // short form), the quality of service and a 512 KiB stack. It counts as
    // running from before it exists. Throws ThreadStartError when the system
    // refuses the thread. An exception escaping the body ends that thread only.
    void spawn(const std::string& name, QualityOfService qos, std::function<void()> body);
    void spawn(const std::string& name, QualityOfService qos, std::function<void(std::stop_token)> body);

    // Waits until no tracked thread runs or the time is up; true when none
    // runs. Duration::max() waits as long as it takes.
    bool waitAll(Duration timeout);

    // Threads started and not yet finished.
    int running() const;

    const std::shared_ptr<StopFlag>& stopFlag() const noexcept { return stop_; }

    // For tests of what happens when the system refuses a thread: every
    // tracker refuses threads of this name with code until it is lifted ("").
    static void refuseStarts(const std::string& name, int code);
    void requestStop() noexcept { stop_->set(); }

private:
    struct Member {
        pthread_t handle{};
        bool started = false;  // handle is valid
        bool finished = false;
    };
    // What a finishing thread still touches. It is shared with every thread,
    // so a body that lets go of the tracker's last owner (and so destroys the
    // tracker on its own thread) can still mark itself finished.
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable finished;
        int running = 0;
        std::list<Member> members;
        void finish(Member* member);
        void reapLocked(std::unique_lock<std::mutex>& lock);
    };
    struct Start;
    static void* run(void* start);

    std::shared_ptr<StopFlag> stop_;
    int baseNice_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kestrava
