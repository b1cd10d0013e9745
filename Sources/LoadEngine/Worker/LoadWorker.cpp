#include "LoadEngine/Worker/LoadWorker.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <limits>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "LoadEngine/Core/LoadSystem.hpp"
#include "LoadEngine/Types/LoadClassifier.hpp"
#include "LoadEngine/Types/LoadEngineError.hpp"
#include "LoadEngine/Types/LoadLimits.hpp"

namespace kestrava::load {

namespace {
constexpr std::size_t readBufferSize = 262'144;
constexpr std::size_t maxEvents = 1'024;
using std::chrono::milliseconds;
constexpr UptimeInstant never = UptimeInstant::max();
constexpr double farewellsPerSecond = 20'000;
constexpr std::int64_t maxChurnPerPass = 4'096;
// A closing connection whose farewell is still on its way is looked at this
// often, for at most lingerLimit past its grace, and given up when its send
// queue has not moved for lingerStall.
constexpr Duration lingerPoll = milliseconds(25);
constexpr Duration lingerLimit = milliseconds(5'000);
constexpr Duration lingerStall = milliseconds(2'000);
}  // namespace

LoadWorker::LoadWorker(std::int64_t index, std::shared_ptr<LoadEngineCore> core)
    : index_(index), core_(std::move(core)) {
    try {
        queue_ = std::make_unique<Epoll>();
    } catch (const std::system_error& e) {
        throw LoadEngineError::system("epoll_create1", e.code().value());
    }
    if (const int error = queue_->add(userEvent_.descriptor(), EPOLLIN, 0); error != 0) {
        queue_.reset();
        queueClosed_ = true;
        throw LoadEngineError::system("epoll_ctl", error);
    }
    const auto& configuration = core_->configuration;
    destination_.sin_family = AF_INET;
    destination_.sin_port = htons(configuration.port);
    destination_.sin_addr.s_addr = htonl(configuration.host.raw);
    std::copy_n(configuration.session.begin(), std::min<std::size_t>(16, configuration.session.size()),
                session_.begin());
    interfaceIndex_ = configuration.interfaceIndex;
    connectTimeout_ = LoadLimits::timeoutNanoseconds(configuration.connectTimeout);
    acceptTimeout_ = LoadLimits::timeoutNanoseconds(configuration.acceptTimeout);
    stallTimeout_ = LoadLimits::timeoutNanoseconds(configuration.stallTimeout);
    const UptimeInstant now = LoadSystem::now();
    random_.state = nanosecondsOf(now) + static_cast<std::uint64_t>(index) * 2654435769ull;
    readBuffer_.reset(new std::uint8_t[readBufferSize]);
    const double farewells = farewellsPerSecond / static_cast<double>(core_->workerCount);
    closeBucket_.setRate(farewells, now, farewells);
}

void LoadWorker::wake() noexcept {
    if (!queueClosed_.load()) userEvent_.trigger();
}

void LoadWorker::closeQueue() noexcept {
    if (!queueClosed_.exchange(true)) queue_.reset();
}

// MARK: - The loop

void LoadWorker::run() {
    std::vector<epoll_event> events(maxEvents);
    for (;;) {
        released_.clear();
        const UptimeInstant now = LoadSystem::now();
        refreshPlan(now);
        fireTimers(now);
        drainPendingCloses(now);
        if (stopping_ && liveCount_ == 0) break;
        openConnections(now);
        publish();
        const int n = queue_->wait(events, nextWait(LoadSystem::now()));
        if (n == -EINTR) continue;
        if (n < 0) {
            fail(LoadFailureKind::other, LoadFailureDetail::system, -n, 0, LoadSystem::now());
            for (auto& slot : slots_) {
                if (!slot) continue;
                ++local_.counters.closedByApp;
                release(*slot);
            }
            break;
        }
        for (int i = 0; i < n; ++i) handleEvent(events[static_cast<std::size_t>(i)]);
    }
    publish();
    released_.clear();
    timers_.clear();
    closeQueue();
}

void LoadWorker::handleEvent(const epoll_event& event) {
    if (event.data.u64 == 0) {
        userEvent_.drain();
        return;
    }
    Connection* c = connectionFor(event.data.u64);
    if (!c) return;
    const UptimeInstant t = LoadSystem::now();
    const std::uint32_t bits = event.events;
    if (c->phase == Phase::connecting) {
        connectEvent(*c, bits, t);
    } else {
        bool alive = true;
        if (bits & EPOLLOUT) {
            alive = flush(*c, t);
            if (alive && c->phase == Phase::active)
                alive = pumpUpload(*c, t);
            else if (alive && c->phase == Phase::closing && !c->queued() && !c->awaitingFarewell)
                farewellHandedOver(*c);
        }
        if (alive && holds(*c) && (bits & (EPOLLIN | EPOLLHUP | EPOLLERR | EPOLLRDHUP))) readable(*c, bits, t);
    }
    if (Connection* still = connectionFor(event.data.u64)) reschedule(*still, t);
    released_.clear();
}

LoadConnection* LoadWorker::connectionFor(std::uint64_t userValue) noexcept {
    const auto slot = static_cast<std::uint32_t>(userValue);
    const auto serial = static_cast<std::uint32_t>(userValue >> 32);
    if (slot >= slots_.size()) return nullptr;
    Connection* c = slots_[slot].get();
    return c && c->serial == serial ? c : nullptr;
}

bool LoadWorker::holds(const Connection& c) const noexcept {
    return c.slot >= 0 && static_cast<std::size_t>(c.slot) < slots_.size() &&
           slots_[static_cast<std::size_t>(c.slot)].get() == &c;
}

// MARK: - Plans

void LoadWorker::refreshPlan(UptimeInstant now) {
    const std::uint64_t generation = core_->generation.load();
    if (generation == seenGeneration_) return;
    seenGeneration_ = generation;
    const auto state = core_->planState();
    if (!state.stopping) {
        apply(state.plan, now);
    } else if (!stopping_) {
        stopping_ = true;
        mode_ = {Mode::Kind::idle, 0};
        bucket_.setRate(0, now, 0);
        closeEverything(now);
    }
}

void LoadWorker::apply(const LoadPlan& plan, UptimeInstant now) {
    const std::int64_t w = core_->workerCount;
    const std::int64_t i = index_;
    const double first = 1.0 - static_cast<double>(i) / static_cast<double>(w);
    if (const auto* concurrent = std::get_if<LoadPlan::Concurrent>(&plan.value)) {
        const std::int64_t n = LoadLimits::connections(concurrent->connections);
        const std::int64_t share = n / w + (i < n % w ? 1 : 0);
        const double open = LoadLimits::rate(concurrent->openPerSecond);
        const double rate = (open > 0 && n > 0) ? static_cast<double>(share) * open / static_cast<double>(n) : 0.0;
        mode_ = {Mode::Kind::concurrent, share};
        bucket_.setRate(rate, now, first);
        if (!(concurrent->traffic == poolTraffic_)) {
            poolTraffic_ = concurrent->traffic;
            retarget(now);
        }
        trim(share, now);
    } else if (std::holds_alternative<LoadPlan::Idle>(plan.value)) {
        mode_ = {Mode::Kind::idle, 0};
        bucket_.setRate(0, now, first);
        closeList(Role::pool, now);
        closeList(Role::churn, now);
    } else if (const auto* churn = std::get_if<LoadPlan::Churn>(&plan.value)) {
        closeList(Role::pool, now);
        mode_ = {Mode::Kind::churn, 0};
        churnPad_ = LoadLimits::requestBytes(churn->requestBytes);
        churnResponse_ = LoadLimits::responseBytes(churn->responseBytes);
        bucket_.setRate(LoadLimits::rate(churn->perSecond) / static_cast<double>(w), now, first);
    }
}

void LoadWorker::retarget(UptimeInstant now) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> pool;
    pool.reserve(static_cast<std::size_t>(lists_[0].count));
    for (std::int32_t s = lists_[0].head; s >= 0; s = slots_[static_cast<std::size_t>(s)]->next)
        pool.emplace_back(s, slots_[static_cast<std::size_t>(s)]->serial);
    for (const auto& [slot, serial] : pool) {
        Connection* c = connectionFor(static_cast<std::uint32_t>(slot) | (static_cast<std::uint64_t>(serial) << 32));
        if (!c || c->phase != Phase::active) continue;
        if (applyTraffic(*c, poolTraffic_, now, false) && holds(*c)) reschedule(*c, now);
    }
}

void LoadWorker::trim(std::int64_t share, UptimeInstant now) {
    auto& list = lists_[0];
    while (list.count > std::max<std::int64_t>(share, 0) && list.tail >= 0)
        closeOnPurpose(*slots_[static_cast<std::size_t>(list.tail)], now, milliseconds(500), true);
}

void LoadWorker::closeList(Role role, UptimeInstant now) {
    auto& list = lists_[static_cast<std::size_t>(role)];
    while (list.count > 0 && list.tail >= 0)
        closeOnPurpose(*slots_[static_cast<std::size_t>(list.tail)], now, milliseconds(500), true);
}

void LoadWorker::closeEverything(UptimeInstant now) {
    for (std::size_t s = 0; s < slots_.size(); ++s) {
        Connection* c = slots_[s].get();
        if (!c) continue;
        if (c->phase != Phase::closing) {
            closeOnPurpose(*c, now, milliseconds(250), true);
        } else if (!c->awaitingFarewell) {
            c->deadline = std::min(c->deadline, now + milliseconds(250));
            reschedule(*c, now);
        }
    }
}

// MARK: - Opening

void LoadWorker::openConnections(UptimeInstant now) {
    if (stopping_) return;
    if (pause_) {
        if (now < pause_->until && core_->closures.load() == pause_->closures) return;
        pause_.reset();
    }
    switch (mode_.kind) {
    case Mode::Kind::concurrent: {
        trim(mode_.share, now);
        const std::int64_t missing = mode_.share - lists_[0].count;
        if (missing <= 0) {
            localLimit_.reset();
            return;
        }
        const std::int64_t n = bucket_.take(missing, now);
        for (std::int64_t k = 0; k < n; ++k)
            if (!openOne(Role::pool, LoadSystem::now())) break;
        return;
    }
    case Mode::Kind::idle: localLimit_.reset(); return;
    case Mode::Kind::churn: {
        if (!(bucket_.rate > 0)) return;
        bucket_.refill(now);
        const std::int64_t n = bucket_.take(
            std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(bucket_.tokens)), maxChurnPerPass), now);
        for (std::int64_t k = 0; k < n; ++k)
            if (!openOne(Role::churn, LoadSystem::now())) break;
        return;
    }
    }
}

bool LoadWorker::needsOpening() const noexcept {
    if (!(bucket_.rate > 0)) return false;
    switch (mode_.kind) {
    case Mode::Kind::churn: return true;
    case Mode::Kind::idle: return false;
    case Mode::Kind::concurrent: return lists_[0].count < mode_.share;
    }
    return false;
}

bool LoadWorker::openOne(Role role, UptimeInstant now) {
    // Non-blocking from the start; SIGPIPE is kept off by MSG_NOSIGNAL on every send.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        const int error = errno;
        if (error == ENFILE || error == EMFILE) {
            ++local_.counters.failures.localDescriptors;
            fail(LoadFailureKind::localDescriptors, LoadFailureDetail::none, error, 0, now);
            pauseAt(LoadLocalLimit::fileDescriptors, now);
        } else {
            ++local_.counters.failures.other;
            fail(LoadFailureKind::other, LoadFailureDetail::system, error, 0, now);
        }
        return false;
    }
    core_->openSockets.fetch_add(1);
    SocketSupport::setOption(fd.get(), IPPROTO_TCP, TCP_NODELAY, 1);
    if (interfaceIndex_) {
        try {
            SocketSupport::bind(fd.get(), *interfaceIndex_);
        } catch (const SocketError& e) {
            fd.reset();
            core_->openSockets.fetch_sub(1);
            ++local_.counters.failures.other;
            fail(LoadFailureKind::other, LoadFailureDetail::interface, e.code, 0, now);
            return false;
        }
    }
    const auto [slot, serial] = allocateSlot();
    auto owned = std::make_unique<Connection>();
    Connection& c = *owned;
    c.fd = std::move(fd);
    c.slot = slot;
    c.serial = serial;
    c.id = core_->nextID.fetch_add(1) + 1;
    c.role = role;
    c.phase = Phase::connecting;
    c.startedAt = now;
    if (const int error = queue_->add(c.fd.get(), EPOLLIN | EPOLLOUT | EPOLLRDHUP, c.userValue()); error != 0) {
        c.fd.reset();
        core_->openSockets.fetch_sub(1);
        freeSlots_.push_back(slot);
        ++local_.counters.failures.other;
        fail(LoadFailureKind::other, LoadFailureDetail::system, error, 0, now);
        return false;
    }
    c.writeArmed = true;
    slots_[static_cast<std::size_t>(slot)] = std::move(owned);
    ++liveCount_;
    ++openingCount_;
    link(c);
    ++local_.counters.attempts;

    if (::connect(c.fd.get(), reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_) == 0) {
        connected(c, now);
    } else if (errno == EINPROGRESS || errno == EINTR) {
        c.deadline = now + connectTimeout_;
    } else {
        const int error = errno;
        const auto outcome = connectOutcome(error);
        local_.counters.failures.increment(outcome.kind);
        fail(outcome.kind, outcome.detail, error, 0, now);
        release(c);
        if (outcome.limit) pauseAt(*outcome.limit, now);
        return !(error == ENFILE || error == EMFILE || error == EADDRNOTAVAIL);
    }
    if (holds(c)) reschedule(c, now);
    localLimit_.reset();
    return true;
}

std::pair<std::int32_t, std::uint32_t> LoadWorker::allocateSlot() {
    if (++serialCounter_ == 0) serialCounter_ = 1;
    if (!freeSlots_.empty()) {
        const std::int32_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        return {slot, serialCounter_};
    }
    slots_.emplace_back();
    return {static_cast<std::int32_t>(slots_.size() - 1), serialCounter_};
}

LoadClassifier::ConnectOutcome LoadWorker::connectOutcome(std::int32_t code) const noexcept {
    // Linux takes any index when the socket is bound and refuses the connect
    // instead, when the interface does not exist (or has gone).
    if (code == ENODEV && interfaceIndex_) return {LoadFailureKind::other, LoadFailureDetail::interface, std::nullopt};
    return LoadClassifier::connectFailure(code);
}

void LoadWorker::pauseAt(LoadLocalLimit limit, UptimeInstant now) {
    localLimit_ = limit;
    pause_ = Pause{now + milliseconds(1'000), core_->closures.load()};
}

void LoadWorker::fail(LoadFailureKind kind, LoadFailureDetail detail, std::int32_t code, std::uint8_t reason,
                      UptimeInstant now) {
    local_.lastError = LoadErrorNote{kind, detail, code, reason, now};
}

void LoadWorker::sample(Histogram histogram, Duration latency) {
    // The histograms count nanoseconds; the sample packs them under its two tag bits.
    const std::uint64_t value = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(std::max(latency.count(), Duration::rep{0})), (1ull << 62) - 1);
    local_.samples.push_back((static_cast<std::uint64_t>(histogram) << 62) | value);
}

// MARK: - Lists and phases

void LoadWorker::link(Connection& c) {
    auto& list = lists_[static_cast<std::size_t>(c.role)];
    c.previous = list.tail;
    c.next = -1;
    if (list.tail >= 0)
        slots_[static_cast<std::size_t>(list.tail)]->next = c.slot;
    else
        list.head = c.slot;
    list.tail = c.slot;
    ++list.count;
    c.linked = true;
}

void LoadWorker::unlink(Connection& c) {
    if (!c.linked) return;
    auto& list = lists_[static_cast<std::size_t>(c.role)];
    if (c.previous >= 0)
        slots_[static_cast<std::size_t>(c.previous)]->next = c.next;
    else
        list.head = c.next;
    if (c.next >= 0)
        slots_[static_cast<std::size_t>(c.next)]->previous = c.previous;
    else
        list.tail = c.previous;
    --list.count;
    c.previous = c.next = -1;
    c.linked = false;
}

void LoadWorker::setPhase(Connection& c, Phase phase) {
    auto count = [&](Phase p, std::int64_t delta) {
        if (p == Phase::connecting || p == Phase::awaitingAccept)
            openingCount_ += delta;
        else if (p == Phase::active)
            activeCount_ += delta;
    };
    count(c.phase, -1);
    c.phase = phase;
    count(phase, +1);
}

void LoadWorker::release(Connection& c) {
    if (!holds(c)) return;
    const linger hard{1, 0};  // the close sends a reset and leaves no TIME_WAIT
    ::setsockopt(c.fd.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    c.fd.reset();
    if (c.phase == Phase::connecting || c.phase == Phase::awaitingAccept)
        --openingCount_;
    else if (c.phase == Phase::active)
        --activeCount_;
    unlink(c);
    const std::int32_t slot = c.slot;
    --liveCount_;
    core_->openSockets.fetch_sub(1);
    core_->closures.fetch_add(1);
    freeSlots_.push_back(slot);
    // Kept until the current event or pass is done, so that callers up the
    // stack may still ask holds(c).
    released_.push_back(std::move(slots_[static_cast<std::size_t>(slot)]));
}

// MARK: - Closing on purpose

void LoadWorker::closeOnPurpose(Connection& c, UptimeInstant now, Duration grace, bool paced) {
    if (!holds(c) || c.phase == Phase::closing) return;
    unlink(c);
    if (c.phase == Phase::connecting || !c.preambleSent) {
        ++local_.counters.closedByApp;
        release(c);
        return;
    }
    // A frame already partly written stays, alone, so that the stream stays well formed.
    if (c.queued() && c.outOffset > 0) {
        const LoadOutItem partial = c.out[c.outHead];
        c.out.clear();
        c.out.push_back(partial);
        c.outHead = 0;
    } else {
        c.out.clear();
        c.outHead = 0;
        c.outOffset = 0;
    }
    c.downloading = false;
    c.uploading = false;
    c.outstanding = false;
    c.nextQueryAt = {};
    setPhase(c, Phase::closing);
    if (!paced) {
        sendFarewell(c, now, grace);
        return;
    }
    if (pendingClosesHead_ >= pendingCloses_.size() && closeBucket_.take(1, now) == 1) {
        sendFarewell(c, now, grace);
        return;
    }
    c.awaitingFarewell = true;
    c.deadline = now + milliseconds(5'000);
    pendingCloses_.push_back({c.slot, c.serial});
    updateWriteInterest(c);
    reschedule(c, now);
}

void LoadWorker::sendFarewell(Connection& c, UptimeInstant now, Duration grace) {
    c.awaitingFarewell = false;
    c.deadline = now + grace;
    enqueue(c, LoadOutItem::single(LoadWire::farewell), now);
    if (!flush(c, now)) return;
    if (!c.queued()) farewellHandedOver(c);
    reschedule(c, now);
}

void LoadWorker::farewellHandedOver(Connection& c) {
    if (c.farewellSent) return;
    c.farewellSent = true;
    // The half close follows the farewell on the wire: the probe reads 'X',
    // then the end of the stream, and closes (with a reset) on its side. The
    // connection then ends here with no TIME_WAIT. A reset sent from here
    // while the farewell still waits in the send queue would discard it.
    ::shutdown(c.fd.get(), SHUT_WR);
    updateWriteInterest(c);
}

bool LoadWorker::farewellInFlight(Connection& c, UptimeInstant now) {
    if (c.awaitingFarewell) return false;  // its turn never came: nothing was said
    if (c.lingerUntil == UptimeInstant{}) {
        c.lingerUntil = now + lingerLimit;
        c.unsentMovedAt = now;
    }
    if (now >= c.lingerUntil) return false;
    if (c.queued()) return now - c.lastSendAt < lingerStall;  // the farewell is not even in the kernel yet
    int unsent = 0;
    if (::ioctl(c.fd.get(), SIOCOUTQ, &unsent) != 0 || unsent <= 0) return false;
    if (unsent != c.unsentBytes) {
        c.unsentBytes = unsent;
        c.unsentMovedAt = now;
    }
    return now - c.unsentMovedAt < lingerStall;
}

void LoadWorker::drainPendingCloses(UptimeInstant now) {
    while (pendingClosesHead_ < pendingCloses_.size()) {
        const auto entry = pendingCloses_[pendingClosesHead_];
        Connection* c =
            connectionFor(static_cast<std::uint32_t>(entry.slot) | (static_cast<std::uint64_t>(entry.serial) << 32));
        if (!c || !c->awaitingFarewell) {
            ++pendingClosesHead_;
            continue;
        }
        if (!(closeBucket_.rate > 0) || closeBucket_.take(1, now) < 1) break;
        ++pendingClosesHead_;
        c->awaitingFarewell = false;
        sendFarewell(*c, now, milliseconds(stopping_ ? 250 : 500));
    }
    if (pendingClosesHead_ >= pendingCloses_.size()) {
        pendingCloses_.clear();
        pendingClosesHead_ = 0;
    }
}

// MARK: - Timers

void LoadWorker::reschedule(Connection& c, UptimeInstant now) {
    UptimeInstant w = nextWake(c);
    if (w == never) return;
    if (w <= now) w = now + Duration(1);
    if (c.scheduledAt == UptimeInstant{} || c.scheduledAt > w) {
        c.scheduledAt = w;
        timers_.push({w, c.slot, c.serial});
    }
}

void LoadWorker::fireTimers(UptimeInstant now) {
    while (!timers_.empty() && *timers_.earliest() <= now) {
        const auto entry = timers_.pop();
        Connection* c =
            connectionFor(static_cast<std::uint32_t>(entry.slot) | (static_cast<std::uint64_t>(entry.serial) << 32));
        if (!c || c->scheduledAt != entry.deadline) continue;
        c->scheduledAt = {};
        timerFired(*c, now);
        if (holds(*c)) reschedule(*c, now);
    }
}

UptimeInstant LoadWorker::nextWake(const Connection& c) const noexcept {
    if (c.phase != Phase::active) return c.deadline;
    UptimeInstant w = never;
    if (c.outstanding)
        w = std::min(w, std::max(c.lastReceiveAt, c.outstandingSentAt) + stallTimeout_);
    else if (c.nextQueryAt != UptimeInstant{})
        w = std::min(w, c.nextQueryAt);
    if (c.downloading) w = std::min(w, c.lastReceiveAt + c.downloadStall);
    if (c.queued())
        w = std::min(w, c.lastSendAt + stallTimeout_);
    else if (c.uploading && c.uploadRate > 0)
        w = std::min(w, c.nextUploadAt);
    return w;
}

void LoadWorker::timerFired(Connection& c, UptimeInstant now) {
    switch (c.phase) {
    case Phase::connecting:
        if (now >= c.deadline) {
            ++local_.counters.failures.connectTimeout;
            fail(LoadFailureKind::connectTimeout, LoadFailureDetail::none, 0, 0, now);
            release(c);
        }
        return;
    case Phase::awaitingAccept:
        if (now >= c.deadline) {
            ++local_.counters.failures.acceptTimeout;
            fail(LoadFailureKind::acceptTimeout, LoadFailureDetail::none, 0, 0, now);
            release(c);
        }
        return;
    case Phase::active:
        if (isStalled(c, now)) {
            ++local_.counters.failures.stalled;
            fail(LoadFailureKind::stalled, LoadFailureDetail::none, 0, 0, now);
            release(c);
            return;
        }
        if (maybeQuery(c, now, false)) pumpUpload(c, now);
        return;
    case Phase::closing:
        if (now < c.deadline) return;
        // Past the grace, a farewell still on its way (data queued before it,
        // a lost segment sent again) is waited for while it moves, within a
        // bound; once the peer has everything the reset loses nothing.
        if (farewellInFlight(c, now)) {
            c.deadline = now + lingerPoll;
            return;
        }
        ++local_.counters.closedByApp;
        release(c);
        return;
    }
}

bool LoadWorker::isStalled(const Connection& c, UptimeInstant now) const noexcept {
    if (c.outstanding && now >= std::max(c.lastReceiveAt, c.outstandingSentAt) + stallTimeout_) return true;
    if (c.downloading && now >= c.lastReceiveAt + c.downloadStall) return true;
    return c.queued() && now >= c.lastSendAt + stallTimeout_;
}

Duration LoadWorker::nextWait(UptimeInstant now) const noexcept {
    UptimeInstant at = now + milliseconds(500);
    if (auto first = timers_.earliest()) at = std::min(at, *first);
    if (pendingClosesHead_ < pendingCloses_.size()) at = std::min(at, closeBucket_.nextTokenAt(now));
    if (!stopping_) {
        if (pause_)
            at = std::min(at, pause_->until);
        else if (needsOpening())
            at = std::min(at, bucket_.nextTokenAt(now));
    }
    return at > now ? at - now : Duration::zero();
}

// MARK: - Publishing

void LoadWorker::publish() {
    {
        std::lock_guard lock(sharedMutex);
        shared.counters.add(local_.counters);
        for (const std::uint64_t s : local_.samples) shared.histograms[s >> 62].record(s & ((1ull << 62) - 1));
        shared.active = activeCount_;
        shared.opening = openingCount_;
        shared.localLimit = localLimit_;
        if (local_.lastError) shared.lastError = local_.lastError;
    }
    local_.counters = LoadCounters{};
    local_.samples.clear();
    local_.lastError.reset();
}

}  // namespace kestrava::load
