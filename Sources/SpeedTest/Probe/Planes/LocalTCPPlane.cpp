#include "SpeedTest/Probe/Planes/LocalTCPPlane.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "Platform/RepeatedMemoryFile.hpp"
#include "Platform/SocketCalls.hpp"
#include "Platform/UptimeClock.hpp"
#include "SpeedTest/Probe/Planes/TCPConnectionInfo.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Statistics/SpeedMath.hpp"
#include "SpeedTest/Transfer/UploadPayload.hpp"

namespace kestrava {

namespace {

// As the data sockets' send time-out.
constexpr int sendWaitMilliseconds = 1000;

// sendfile() has no MSG_NOSIGNAL: SIGPIPE stays blocked on this thread while
// it sends, and the one a closed connection raised is taken back, so that the
// process never sees it whatever its own handling of SIGPIPE.
class QuietBrokenPipe {
public:
    QuietBrokenPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~QuietBrokenPipe() {
        if (blocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietBrokenPipe(const QuietBrokenPipe&) = delete;
    QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

    // Takes a pending SIGPIPE without waiting; none pending is fine.
    void take() const {
        if (!blocked_) return;
        const timespec now{};
        while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {}
    }

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool blocked_ = false;
};

// The whole opening, or the failure of the stream.
void writeOpening(TCPSocket& socket, const std::vector<std::uint8_t>& bytes, const StopFlag& stop) {
    if (stop.isSet()) throw ProbeCancelled();
    writeAll(socket, bytes);
}

// The streams' connects, run side by side.
struct Attempt {
    std::mutex mutex;
    std::vector<std::shared_ptr<TCPSocket>> sockets;
    std::exception_ptr failure;
    StopFlag cancel;
};

}  // namespace

std::shared_ptr<LocalTCPPlane> LocalTCPPlane::open(IPv4Address host, std::uint16_t port,
                                                   std::optional<std::uint32_t> interfaceIndex, double timeout,
                                                   SpeedDirection direction, int streams, const KVTPSession& session,
                                                   std::stop_token stop) {
    if (streams < 1) streams = 1;
    auto attempt = std::make_shared<Attempt>();
    attempt->sockets.resize(static_cast<std::size_t>(streams));
    std::stop_callback follow(stop, [attempt] { attempt->cancel.set(); });
    {
        ThreadGroup connects;
        for (int i = 0; i < streams; ++i) {
            auto body = [attempt, host, port, interfaceIndex, timeout, direction, session, i] {
                try {
                    auto flag = std::shared_ptr<StopFlag>(attempt, &attempt->cancel);
                    auto socket = TCPSocket::connect(host, port, interfaceIndex, timeout, flag);
                    writeOpening(*socket, KVTPPreamble::data(session, direction, static_cast<std::uint16_t>(i)),
                                 attempt->cancel);
                    setSocketTimeout(socket->fd(), SO_SNDTIMEO, 1);
                    setSocketTimeout(socket->fd(), SO_RCVTIMEO, 0.25);
                    std::lock_guard lock(attempt->mutex);
                    attempt->sockets[static_cast<std::size_t>(i)] = std::move(socket);
                } catch (...) {
                    {
                        std::lock_guard lock(attempt->mutex);
                        if (!attempt->failure) attempt->failure = std::current_exception();
                    }
                    attempt->cancel.set();  // the other streams stop trying
                }
            };
            try {
                connects.spawn("Kestrava.kvtp.tcp.connect." + std::to_string(i), QualityOfService::userInitiated,
                               std::move(body));
            } catch (const std::exception& e) {
                std::lock_guard lock(attempt->mutex);
                if (!attempt->failure) attempt->failure = std::make_exception_ptr(ProbeFailure::socket(e.what()));
                attempt->cancel.set();
                break;
            }
        }
        connects.wait();
    }
    std::lock_guard lock(attempt->mutex);
    if (!attempt->failure && stop.stop_requested()) attempt->failure = std::make_exception_ptr(ProbeCancelled());
    if (attempt->failure) {
        for (auto& socket : attempt->sockets)
            if (socket) socket->close();
        std::rethrow_exception(attempt->failure);
    }
    return std::make_shared<LocalTCPPlane>(std::move(attempt->sockets));
}

LocalTCPPlane::LocalTCPPlane(std::vector<std::shared_ptr<TCPSocket>> sockets) : sockets_(std::move(sockets)) {}

LocalTCPPlane::~LocalTCPPlane() { cleanup(); }

bool LocalTCPPlane::finishedAll() const {
    return state_->finished.load() >= static_cast<std::int64_t>(sockets_.size());
}

void LocalTCPPlane::startReceiving() { startThreads(false); }
void LocalTCPPlane::startSending() { startThreads(true); }

void LocalTCPPlane::startThreads(bool sending) {
    if (started_.exchange(true)) return;
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        auto socket = sockets_[i];
        auto body = [socket, counter = counter_, stop = stop_, state = state_, sending] {
            if (sending)
                sendLoop(*socket, *counter, *stop, *state);
            else
                receiveLoop(*socket, *counter, *stop, *state);
        };
        const std::string name =
            std::string(sending ? "Kestrava.kvtp.tcp.tx." : "Kestrava.kvtp.tcp.rx.") + std::to_string(i);
        try {
            threads_.spawn(name, QualityOfService::userInitiated, std::move(body));
        } catch (const std::exception& e) {
            // The stream cannot run: it counts as ended, with the reason.
            state_->record(e);
            state_->finished.fetch_add(1);
        }
    }
}

void LocalTCPPlane::sendLoop(TCPSocket& socket, ByteCounter& counter, const StopFlag& stop, TCPStreamState& state) {
    // The window repeated in a memory file, sent by sendfile(): on loopback
    // the copy from user memory is a large part of a stream's cost, and one
    // call of a few MiB saves most of the rest. The offset runs round the
    // whole file, so the bytes on the wire are the window repeated either way.
    // The socket is made non-blocking for it, and the wait for room is a poll
    // of the send time-out: a blocking sendfile would wait it out once per
    // pipe-full and leave the counter still for seconds on a slow link.
    static const RepeatedMemoryFile file(UploadPayload::block().first(sendWindow));
    const std::uint8_t* window = UploadPayload::block().data();
    const int fd = socket.fd();
    const int flags = ::fcntl(fd, F_GETFL);
    bool fromFile = file.size() > 0 && flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    const QuietBrokenPipe quiet;
    std::size_t offset = 0;
    int repeats = 0;
    while (!stop.isSet()) {
        ssize_t n = 0;
        if (fromFile) {
            auto at = static_cast<off_t>(offset);
            n = ::sendfile(fd, file.fd(), &at, file.size() - offset);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd room{fd, POLLOUT, 0};
                if (::poll(&room, 1, sendWaitMilliseconds) == 0) {
                    if (stop.isSet() || repeats == fruitlessRepeats) break;
                    ++repeats;
                }
                continue;
            }
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // No sendfile to this socket: plain sends of the window.
                fromFile = false;
                (void)::fcntl(fd, F_SETFL, flags);
                offset %= sendWindow;
                continue;
            }
            if (n < 0 && errno == EPIPE) quiet.take();
        } else {
            n = ::send(fd, window + offset, sendWindow - offset, MSG_NOSIGNAL);
        }
        if (n > 0) {
            counter.add(static_cast<std::uint64_t>(n));
            offset = (offset + static_cast<std::size_t>(n)) % (fromFile ? file.size() : sendWindow);
            repeats = 0;
            continue;
        }
        const int error = n == 0 ? EAGAIN : errno;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The 1 s send time-out passed without progress.
            if (stop.isSet() || repeats == fruitlessRepeats) break;
            ++repeats;
            continue;
        }
        const ProbeFailure failure = ProbeFailure::transfer(error);
        if (!stop.isSet() && failure.kind() != ProbeFailure::Kind::closed) state.record(failure);
        break;
    }
    state.finished.fetch_add(1);
}

void LocalTCPPlane::receiveLoop(TCPSocket& socket, ByteCounter& counter, const StopFlag& stop, TCPStreamState& state) {
    std::vector<std::uint8_t> buffer(receiveBuffer);
    for (;;) {
        const ssize_t n = socket.receive(buffer.data(), buffer.size());
        if (n > 0) {
            counter.add(static_cast<std::uint64_t>(n));
            state.lastByteAt.store(nanosecondsOf(UptimeClock::now()));
            continue;
        }
        if (n == 0) break;  // the probe ended the stream
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (stop.isSet()) break;
            continue;
        }
        if (!stop.isSet()) state.record(ProbeFailure::transfer(errno));
        break;
    }
    state.finished.fetch_add(1);
}

void LocalTCPPlane::sampleSender(bool final) {
    std::lock_guard lock(senderMutex_);
    for (std::size_t i = 0; i < sockets_.size(); ++i) {
        const auto& socket = sockets_[i];
        if (socket->isClosed()) continue;
        if (auto sample = TCPConnectionInfo::read(socket->fd())) store(static_cast<int>(i), *sample, final);
    }
}

void LocalTCPPlane::store(int stream, const TCPConnectionSample& sample, bool final) {
    if (final) {
        // A socket reset in the meantime reads lower: keep the fuller sample.
        auto it = sender_.samples.find(stream);
        if (it != sender_.samples.end() && it->second.txPackets > sample.txPackets) return;
        sender_.samples[stream] = sample;
        return;
    }
    sender_.samples[stream] = sample;
    sender_.srtt.push_back(sample.smoothedRTTMs);
    if (sample.minimumRTTMs)
        sender_.rttMinimum =
            sender_.rttMinimum ? std::min(*sender_.rttMinimum, *sample.minimumRTTMs) : *sample.minimumRTTMs;
}

void LocalTCPPlane::storeSample(int stream, const TCPConnectionSample& sample, bool final) {
    std::lock_guard lock(senderMutex_);
    store(stream, sample, final);
}

std::map<int, TCPConnectionSample> LocalTCPPlane::samples() const {
    std::lock_guard lock(senderMutex_);
    return sender_.samples;
}

std::optional<double> LocalTCPPlane::downloadSeconds(std::uint64_t startedAt) const {
    const std::uint64_t last = state_->lastByteAt.load();
    if (last <= startedAt) return std::nullopt;
    return static_cast<double>(last - startedAt) / 1e9;
}

speedresult::TCPStats LocalTCPPlane::senderStats() const {
    std::lock_guard lock(senderMutex_);
    speedresult::TCPStats stats;
    stats.source = speedresult::Side::mac;
    if (sender_.samples.empty()) return stats;

    // A byte figure the kernel did not give for every stream stays absent.
    auto sum = [&](auto field) -> std::optional<std::uint64_t> {
        std::uint64_t total = 0;
        for (const auto& [stream, sample] : sender_.samples) {
            const std::optional<std::uint64_t> value = field(sample);
            if (!value) return std::nullopt;
            total += *value;
        }
        return total;
    };
    stats.sentPackets = sum([](const TCPConnectionSample& s) { return std::optional(s.txPackets); });
    stats.sentBytes = sum([](const TCPConnectionSample& s) { return s.txBytes; });
    stats.retransmitPackets = sum([](const TCPConnectionSample& s) { return std::optional(s.txRetransmitPackets); });
    stats.retransmitBytes = sum([](const TCPConnectionSample& s) { return s.txRetransmitBytes; });
    stats.rttMinMs = sender_.rttMinimum;
    stats.rttAvgMs = SpeedMath::mean(sender_.srtt);
    return stats;
}

void LocalTCPPlane::cleanup() {
    std::call_once(cleaned_, [this] {
        stop_->set();
        for (auto& socket : sockets_) socket->shutdown();
        threads_.wait();
        // Under the sender lock, so that no sampling reads a closed descriptor.
        std::lock_guard lock(senderMutex_);
        for (auto& socket : sockets_) socket->close();
    });
}

}  // namespace kestrava
