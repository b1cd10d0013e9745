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
#include "Platform/UptimeClock.hpp"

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
        UptimeInstant until{};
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
    void refreshPlan(UptimeInstant now);
    void apply(const LoadPlan& plan, UptimeInstant now);
    void retarget(UptimeInstant now);
    void trim(std::int64_t share, UptimeInstant now);
    void closeList(Role role, UptimeInstant now);
    void closeEverything(UptimeInstant now);
    void fireTimers(UptimeInstant now);
    void drainPendingCloses(UptimeInstant now);
    void openConnections(UptimeInstant now);
    bool needsOpening() const noexcept;
    bool openOne(Role role, UptimeInstant now);
    std::pair<std::int32_t, std::uint32_t> allocateSlot();
    void link(Connection& c);
    void unlink(Connection& c);
    void setPhase(Connection& c, Phase phase);
    void reschedule(Connection& c, UptimeInstant now);
    UptimeInstant nextWake(const Connection& c) const noexcept;
    Duration nextWait(UptimeInstant now) const noexcept;
    void timerFired(Connection& c, UptimeInstant now);
    bool isStalled(const Connection& c, UptimeInstant now) const noexcept;
    void closeOnPurpose(Connection& c, UptimeInstant now, Duration grace, bool paced);
    void sendFarewell(Connection& c, UptimeInstant now, Duration grace);
    void farewellHandedOver(Connection& c);
    bool farewellInFlight(Connection& c, UptimeInstant now);
    void release(Connection& c);
    void publish();
    void handleEvent(const epoll_event& event);
    Connection* connectionFor(std::uint64_t userValue) noexcept;
    bool holds(const Connection& c) const noexcept;
    void fail(LoadFailureKind kind, LoadFailureDetail detail, std::int32_t code, std::uint8_t reason,
              UptimeInstant now);
    void pauseAt(LoadLocalLimit limit, UptimeInstant now);
    LoadClassifier::ConnectOutcome connectOutcome(std::int32_t code) const noexcept;
    void sample(Histogram histogram, Duration latency);

    // The load stream of one connection (LoadWorkerStream.cpp).
    void connectEvent(Connection& c, std::uint32_t events, UptimeInstant now);
    void connected(Connection& c, UptimeInstant now);
    void readable(Connection& c, std::uint32_t events, UptimeInstant now);
    bool accepted(Connection& c, UptimeInstant now);
    bool parse(Connection& c, const std::uint8_t* bytes, std::size_t count, UptimeInstant now);
    bool messageDone(Connection& c, UptimeInstant now);
    void peerClosed(Connection& c, UptimeInstant now);
    void transferFailed(Connection& c, std::int32_t code, UptimeInstant now);
    void protocolViolation(Connection& c, UptimeInstant now);
    bool applyTraffic(Connection& c, const LoadTraffic& traffic, UptimeInstant now, bool initial);
    bool maybeQuery(Connection& c, UptimeInstant now, bool afterResponse);
    bool pumpUpload(Connection& c, UptimeInstant now);
    void enqueue(Connection& c, const LoadOutItem& item, UptimeInstant now);
    bool flush(Connection& c, UptimeInstant now);
    void updateWriteInterest(Connection& c);

public:
    static Duration downloadStall(std::uint32_t kbps, Duration stall) noexcept;

private:
    const std::int64_t index_;
    const std::shared_ptr<LoadEngineCore> core_;
    std::unique_ptr<Epoll> queue_;
    UserEvent userEvent_;  // lives as long as the worker, so wake() never races a close
    std::atomic<bool> queueClosed_{false};
    sockaddr_in destination_{};
    std::array<std::uint8_t, 16> session_{};
    std::optional<std::uint32_t> interfaceIndex_;
    Duration connectTimeout_{};
    Duration acceptTimeout_{};
    Duration stallTimeout_{};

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
