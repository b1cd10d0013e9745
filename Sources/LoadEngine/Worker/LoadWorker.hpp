#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/epoll.h>
#include <vector>

#include "LoadEngine/Core/LoadEngineCore.hpp"
#include "LoadEngine/Core/LoadRandom.hpp"
#include "LoadEngine/Histogram/LatencyHistogram.hpp"
#include "LoadEngine/Scheduling/LoadTimerHeap.hpp"
#include "LoadEngine/Scheduling/LoadTokenBucket.hpp"
#include "LoadEngine/Types/LoadClassifier.hpp"
#include "LoadEngine/Types/LoadCounters.hpp"
#include "LoadEngine/Types/LoadErrorNote.hpp"
#include "LoadEngine/Types/LoadTraffic.hpp"
#include "LoadEngine/Worker/LoadConnection.hpp"
#include "Platform/Epoll/Epoll.hpp"
#include "Platform/Epoll/UserEvent.hpp"

namespace kestrava::load {

// One thread of the load engine: its own epoll instance, its own share of the
// connections and of the plan. Everything but `shared` and the queue flag
// belongs to the worker's thread.
class LoadWorker {
public:
    enum Histogram : std::uint8_t {
        connectHistogram = 0,
        acceptHistogram = 1,
        responseHistogram = 2,
        checkHistogram = 3
    };

    // What the engine's snapshot reads, under `mutex`.
    struct Shared {
        LoadCounters counters;
        std::array<LatencyHistogram, 4> histograms;
        std::int64_t active = 0;
        std::int64_t opening = 0;
        std::optional<LoadLocalLimit> localLimit;
        std::optional<LoadErrorNote> lastError;
    };

    // Throws LoadEngineError::system when no epoll instance or user event can be made.
    LoadWorker(std::int64_t index, std::shared_ptr<LoadEngineCore> core);
    LoadWorker(const LoadWorker&) = delete;
    LoadWorker& operator=(const LoadWorker&) = delete;

    std::int64_t index() const noexcept { return index_; }
    // The thread's body; returns once the worker has stopped.
    void run();
    // Any thread: wakes the loop unless its queue is closed.
    void wake() noexcept;
    // Closes the queue unless someone did already.
    void closeQueue() noexcept;
    bool queueClosed() const noexcept { return queueClosed_.load(); }

    std::mutex sharedMutex;
    Shared shared;

private:
    using Connection = LoadConnection;
    using Role = LoadConnection::Role;
    using Phase = LoadConnection::Phase;

    struct ListHead {
        std::int32_t head = -1;
        std::int32_t tail = -1;
        std::int64_t count = 0;
    };
    struct Mode {
        enum class Kind { concurrent, idle, churn };
        Kind kind = Kind::idle;
        std::int64_t share = 0;
    };
    struct Pause {
        std::uint64_t until = 0;
        std::uint64_t closures = 0;
    };
    struct Local {
        LoadCounters counters;
        std::vector<std::uint64_t> samples;  // histogram in the top two bits
        std::optional<LoadErrorNote> lastError;
    };
    struct PendingClose {
        std::int32_t slot;
        std::uint32_t serial;
    };

    // Scheduling (LoadWorker.cpp).
    void refreshPlan(std::uint64_t now);
    void apply(const LoadPlan& plan, std::uint64_t now);
    void retarget(std::uint64_t now);
    void trim(std::int64_t share, std::uint64_t now);
    void closeList(Role role, std::uint64_t now);
    void closeEverything(std::uint64_t now);
    void fireTimers(std::uint64_t now);
    void drainPendingCloses(std::uint64_t now);
    void openConnections(std::uint64_t now);
    bool needsOpening() const noexcept;
    bool openOne(Role role, std::uint64_t now);
    std::pair<std::int32_t, std::uint32_t> allocateSlot();
    void link(Connection& c);
    void unlink(Connection& c);
    void setPhase(Connection& c, Phase phase);
    void reschedule(Connection& c, std::uint64_t now);
    std::uint64_t nextWake(const Connection& c) const noexcept;
    std::uint64_t nextWait(std::uint64_t now) const noexcept;
    void timerFired(Connection& c, std::uint64_t now);
    bool isStalled(const Connection& c, std::uint64_t now) const noexcept;
    void closeOnPurpose(Connection& c, std::uint64_t now, std::uint64_t grace, bool paced);
    void sendFarewell(Connection& c, std::uint64_t now, std::uint64_t grace);
    void release(Connection& c);
    void publish();
    void handleEvent(const epoll_event& event);
    Connection* connectionFor(std::uint64_t userValue) noexcept;
    bool holds(const Connection& c) const noexcept;
    void fail(LoadFailureKind kind, LoadFailureDetail detail, std::int32_t code, std::uint8_t reason,
              std::uint64_t now);
    void pauseAt(LoadLocalLimit limit, std::uint64_t now);
    LoadClassifier::ConnectOutcome connectOutcome(std::int32_t code) const noexcept;
    void sample(Histogram histogram, std::uint64_t nanoseconds);

    // The load stream of one connection (LoadWorkerStream.cpp).
    void connectEvent(Connection& c, std::uint32_t events, std::uint64_t now);
    void connected(Connection& c, std::uint64_t now);
    void readable(Connection& c, std::uint32_t events, std::uint64_t now);
    bool accepted(Connection& c, std::uint64_t now);
    bool parse(Connection& c, const std::uint8_t* bytes, std::size_t count, std::uint64_t now);
    bool messageDone(Connection& c, std::uint64_t now);
    void peerClosed(Connection& c, std::uint64_t now);
    void transferFailed(Connection& c, std::int32_t code, std::uint64_t now);
    void protocolViolation(Connection& c, std::uint64_t now);
    bool applyTraffic(Connection& c, const LoadTraffic& traffic, std::uint64_t now, bool initial);
    bool maybeQuery(Connection& c, std::uint64_t now, bool afterResponse);
    bool pumpUpload(Connection& c, std::uint64_t now);
    void enqueue(Connection& c, const LoadOutItem& item, std::uint64_t now);
    bool flush(Connection& c, std::uint64_t now);
    void updateWriteInterest(Connection& c);

public:
    static std::uint64_t downloadStall(std::uint32_t kbps, std::uint64_t stall) noexcept;

private:
    const std::int64_t index_;
    const std::shared_ptr<LoadEngineCore> core_;
    std::unique_ptr<Epoll> queue_;
    UserEvent userEvent_;  // lives as long as the worker, so wake() never races a close
    std::atomic<bool> queueClosed_{false};
    sockaddr_in destination_{};
    std::array<std::uint8_t, 16> session_{};
    std::optional<std::uint32_t> interfaceIndex_;
    std::uint64_t connectTimeout_ = 0;
    std::uint64_t acceptTimeout_ = 0;
    std::uint64_t stallTimeout_ = 0;

    std::vector<std::unique_ptr<Connection>> slots_;
    std::vector<std::int32_t> freeSlots_;
    std::vector<std::unique_ptr<Connection>> released_;
    std::uint32_t serialCounter_ = 0;
    LoadTimerHeap timers_;
    std::array<ListHead, 2> lists_;
    std::int64_t liveCount_ = 0;
    std::int64_t openingCount_ = 0;
    std::int64_t activeCount_ = 0;
    Local local_;
    LoadTokenBucket bucket_;
    Mode mode_;
    LoadTraffic poolTraffic_;
    std::int64_t churnPad_ = 0;
    std::int64_t churnResponse_ = 0;
    std::uint64_t seenGeneration_ = ~0ull;
    bool stopping_ = false;
    std::optional<Pause> pause_;
    std::optional<LoadLocalLimit> localLimit_;
    std::vector<PendingClose> pendingCloses_;
    std::size_t pendingClosesHead_ = 0;
    LoadTokenBucket closeBucket_;
    LoadRandom random_;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
};

}  // namespace kestrava::load
