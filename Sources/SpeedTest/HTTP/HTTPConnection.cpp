#include "SpeedTest/HTTP/HTTPConnection.hpp"

#include "LanCore/Sockets/SocketError.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "SpeedTest/HTTP/CancellationError.hpp"
#include "SpeedTest/HTTP/HTTPResponseParser.hpp"
#include "SpeedTest/HTTP/HTTPText.hpp"
#include "SpeedTest/HTTP/HostLookup.hpp"
#include "SpeedTest/HTTP/NetworkFailure.hpp"
#include "SpeedTest/HTTP/TLSStream.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"
#include "SpeedTest/Transfer/UploadPayload.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrava {

namespace {

// Blocks read or written in one turn of an exchange before the watchdog and
// the other direction get their turn.
constexpr int blocksPerTurn = 8;
constexpr std::size_t largestReceive = 16u << 20;

// A time-out setting; capped at 10^9 s so that a deadline never overflows.
Duration timeoutOf(double seconds) { return waitFromSeconds(seconds); }

// Result of one read or write on the transport.
struct IO {
    std::int64_t bytes = 0;
    short wait = 0;  // poll events to wait for before trying again
    bool endOfStream = false;
    std::exception_ptr error;
};

}  // namespace

struct HTTPConnection::Exchange {
    Exchange(const HTTPRequest& request, std::string headText, std::int64_t collectLimit)
        : parser(collectLimit, request.method == "HEAD"),
          head(std::move(headText)),
          bodyLength(std::max<std::int64_t>(request.bodyLength, 0)) {}

    HTTPResponseParser parser;
    std::string head;
    std::size_t headSent = 0;
    std::int64_t bodyLength;
    std::int64_t bodySent = 0;
    ByteCounter* download = nullptr;
    ByteCounter* upload = nullptr;
    const std::function<void()>* onFirstByte = nullptr;
    UptimeInstant startedAt{}, sentAt{}, lastProgress{};
    std::optional<UptimeInstant> firstByteAt;
    short sendWait = 0, receiveWait = 0;
    bool progressed = false;
    bool peerClosed = false;
    bool done = false;

    bool everythingSent() const { return headSent == head.size() && bodySent >= bodyLength; }
};

namespace {

IO plainRead(int socket, std::uint8_t* buffer, std::size_t capacity, const std::string& target) {
    IO io;
    const ssize_t got = ::recv(socket, buffer, capacity, 0);
    if (got > 0)
        io.bytes = got;
    else if (got == 0)
        io.endOfStream = true;
    else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        io.wait = POLLIN;
    else
        io.error = NetworkFailure::fromErrno(errno, target);
    return io;
}

IO plainWrite(int socket, const std::uint8_t* data, std::size_t size, const std::string& target) {
    IO io;
    const ssize_t put = ::send(socket, data, size, MSG_NOSIGNAL);
    if (put >= 0)
        io.bytes = put;
    else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        io.wait = POLLOUT;
    else
        io.error = NetworkFailure::fromErrno(errno, target);
    return io;
}

IO fromTLS(const detail::TLSStream::Result& r, const std::string& target) {
    IO io;
    io.bytes = r.bytes;
    io.endOfStream = r.endOfStream;
    if (r.want == detail::TLSStream::Want::read) io.wait = POLLIN;
    if (r.want == detail::TLSStream::Want::write) io.wait = POLLOUT;
    if (r.systemError != 0)
        io.error = NetworkFailure::fromErrno(r.systemError, target);
    else if (!r.tlsError.empty())
        io.error = std::make_exception_ptr(NetworkFailure::tls(r.tlsError));
    return io;
}

}  // namespace

std::string HTTPConnection::Response::text() const { return detail::decodeUTF8Lossy(body); }

HTTPConnection::HTTPConnection(HTTPEndpoint endpoint, NetworkRoute route, Options options)
    : endpoint_(std::move(endpoint)),
      route_(std::move(route)),
      options_(options),
      targetLabel_(endpoint_.host + ":" + std::to_string(endpoint_.port)) {}

HTTPConnection::~HTTPConnection() {
    std::lock_guard lock(mutex_);
    closeTransportLocked();
}

bool HTTPConnection::isReusable() const {
    std::lock_guard lock(mutex_);
    return ready_ && !closedError_ && !operating_;
}

void HTTPConnection::cancel() {
    std::lock_guard lock(mutex_);
    if (!closedError_) closedError_ = std::make_exception_ptr(CancellationError());
    cancelled_ = true;
    // An idle connection is closed here; a call under way closes it itself.
    if (!operating_) closeTransportLocked();
    if (wake_) SocketSupport::wake(wake_.get());
}

void HTTPConnection::closeTransportLocked() noexcept {
    tls_.reset();
    socket_.reset();
}

void HTTPConnection::failLocked(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (!closedError_) closedError_ = error;
    closeTransportLocked();
    operating_ = false;
    std::rethrow_exception(error);
}

void HTTPConnection::ensureNotCancelled() {
    if (cancelled_.load()) throw CancellationError();
}

HTTPConnection::Wait HTTPConnection::waitFor(short events, UptimeInstant deadline, short& revents) {
    const UptimeInstant now = UptimeClock::now();
    int timeout = 0;
    if (deadline > now) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        timeout = static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
    }
    pollfd fds[2] = {{socket_.get(), events, 0}, {wake_.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    revents = fds[0].revents;
    if (ready < 0) return Wait::ready;  // EINTR: the caller looks again
    if (fds[1].revents != 0) return Wait::woken;
    if (ready == 0) return Wait::timedOut;
    return Wait::ready;
}

void HTTPConnection::connect(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (closedError_) std::rethrow_exception(closedError_);
        if (ready_) return;
        if (started_) throw NetworkFailure::busy();
        started_ = true;
        if (!wake_) {
            try {
                wake_ = UniqueFd(SocketSupport::makeWakeEvent());
            } catch (const SocketError& e) {
                closedError_ = std::make_exception_ptr(NetworkFailure::other(e.what()));
                std::rethrow_exception(closedError_);
            }
        }
        operating_ = true;
    }
    std::stop_callback onStop(stop, [this] { cancel(); });
    const double wholeSeconds = std::max(1.0, std::ceil(options_.connectTimeout));
    const UptimeInstant deadline = UptimeClock::now() + timeoutOf(wholeSeconds);
    try {
        ensureNotCancelled();
        openTransport(deadline);
        if (endpoint_.useTLS) handshake(deadline);
        const auto receive =
            static_cast<std::size_t>(std::clamp<std::int64_t>(options_.maxReceiveLength, 1, largestReceive));
        buffer_.resize(receive);
        std::lock_guard lock(mutex_);
        if (cancelled_) throw CancellationError();
        ready_ = true;
        operating_ = false;
    } catch (...) {
        failLocked(std::current_exception());
    }
}

void HTTPConnection::openTransport(UptimeInstant deadline) {
    const auto lookup =
        detail::HostLookup::resolve(endpoint_.host, endpoint_.port, deadline, [this] { return cancelled_.load(); });
    switch (lookup.outcome) {
    case detail::HostLookup::Outcome::found: break;
    case detail::HostLookup::Outcome::cancelled: throw CancellationError();
    case detail::HostLookup::Outcome::timedOut: throw NetworkFailure::timeout(targetLabel_);
    case detail::HostLookup::Outcome::failed: throw NetworkFailure::dns(targetLabel_);
    }
    std::exception_ptr last;
    for (const sockaddr_in& address : lookup.addresses) {
        UniqueFd owned(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!owned) std::rethrow_exception(NetworkFailure::fromErrno(errno, targetLabel_));
        const int descriptor = owned.get();
        {
            std::lock_guard lock(mutex_);
            closeTransportLocked();
            socket_ = std::move(owned);
        }
        if (route_.interface) {
            try {
                SocketSupport::bind(descriptor, route_.interface->index);
            } catch (const SocketError& e) {
                std::rethrow_exception(NetworkFailure::fromErrno(e.code, targetLabel_));
            }
        }
        SocketSupport::setOption(descriptor, IPPROTO_TCP, TCP_NODELAY, options_.noDelay ? 1 : 0);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
        if (errno != EINPROGRESS) {
            last = NetworkFailure::fromErrno(errno, targetLabel_);
            continue;
        }
        while (true) {
            short revents = 0;
            const Wait wait = waitFor(POLLOUT, deadline, revents);
            ensureNotCancelled();
            if (wait == Wait::timedOut) throw NetworkFailure::timeout(targetLabel_);
            if (revents != 0) break;
            if (UptimeClock::now() >= deadline) throw NetworkFailure::timeout(targetLabel_);
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error == 0) return;
        last = NetworkFailure::fromErrno(error, targetLabel_);
    }
    std::rethrow_exception(last ? last : std::make_exception_ptr(NetworkFailure::dns(targetLabel_)));
}

void HTTPConnection::handshake(UptimeInstant deadline) {
    tls_ = std::make_unique<detail::TLSStream>(socket_.get(), endpoint_.host, endpoint_.trustAnyCertificate);
    while (true) {
        const IO io = fromTLS(tls_->handshake(), targetLabel_);
        if (io.error) std::rethrow_exception(io.error);
        if (io.wait == 0) return;
        short revents = 0;
        const Wait wait = waitFor(io.wait, deadline, revents);
        ensureNotCancelled();
        if (wait == Wait::timedOut) throw NetworkFailure::timeout(targetLabel_);
    }
}

HTTPConnection::Response HTTPConnection::perform(const HTTPRequest& request, ByteCounter* download, ByteCounter* upload,
                                                 std::int64_t collectLimit, const std::function<void()>& onFirstByte,
                                                 std::stop_token stop) {
    std::string head;
    {
        std::lock_guard lock(mutex_);
        if (closedError_) std::rethrow_exception(closedError_);
        if (!ready_) throw NetworkFailure::notConnected();
        if (operating_) throw NetworkFailure::busy();
        // Refused before anything is sent: the connection stays as it was.
        try {
            head = request.serializedHead(endpoint_.hostHeader());
        } catch (const HTTPRequestError& e) {
            throw NetworkFailure::other(e.what());
        }
        operating_ = true;
    }
    std::stop_callback onStop(stop, [this] { cancel(); });

    Exchange x(request, std::move(head), collectLimit);
    x.download = download;
    x.upload = upload;
    x.onFirstByte = onFirstByte ? &onFirstByte : nullptr;
    x.startedAt = x.lastProgress = x.sentAt = UptimeClock::now();
    const Duration stallLimit = timeoutOf(options_.stallTimeout);
    const Duration requestLimit = timeoutOf(options_.requestTimeout);
    const auto stalledSeconds = static_cast<std::int64_t>(std::llround(std::min(options_.stallTimeout, 1e15)));

    try {
        ensureNotCancelled();
        if (!leftover_.empty()) {
            // Bytes that came after the previous response are this one's start.
            const std::vector<std::uint8_t> early = std::move(leftover_);
            leftover_.clear();
            handleReceived(x, early.data(), early.size());
        }
        while (!x.done) {
            if (!x.everythingSent()) sendStep(x);
            if (!x.done && !x.parser.isComplete()) receiveStep(x, blocksPerTurn);
            if (x.done) break;
            ensureNotCancelled();

            const UptimeInstant now = UptimeClock::now();
            if (now - x.lastProgress > stallLimit) throw NetworkFailure::stalled(stalledSeconds);
            if (now - x.startedAt > requestLimit) throw NetworkFailure::requestTimeout();
            if (x.progressed) {
                x.progressed = false;
                continue;
            }
            short events = 0;
            if (!x.everythingSent()) events |= x.sendWait;
            if (!x.parser.isComplete()) events |= x.receiveWait;
            const UptimeInstant deadline =
                std::min(x.lastProgress + stallLimit, x.startedAt + requestLimit) + Duration(1);
            short revents = 0;
            waitFor(events, deadline, revents);
        }
        return finish(x);
    } catch (...) {
        failLocked(std::current_exception());
    }
}

void HTTPConnection::sendStep(Exchange& x) {
    const auto block = UploadPayload::block();
    for (int turn = 0; turn < blocksPerTurn && !x.everythingSent(); ++turn) {
        const std::uint8_t* data;
        std::size_t size;
        const bool body = x.headSent == x.head.size();
        if (!body) {
            data = reinterpret_cast<const std::uint8_t*>(x.head.data()) + x.headSent;
            size = x.head.size() - x.headSent;
        } else {
            const auto offset = static_cast<std::size_t>(x.bodySent % static_cast<std::int64_t>(block.size()));
            data = block.data() + offset;
            size = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(block.size() - offset), x.bodyLength - x.bodySent));
        }
        const IO io =
            tls_ ? fromTLS(tls_->write(data, size), targetLabel_) : plainWrite(socket_.get(), data, size, targetLabel_);
        if (io.error) {
            // The server may have answered and closed before taking the whole
            // body (a 413): read what it sent before calling this a failure.
            if (!x.parser.isComplete()) receiveStep(x, blocksPerTurn);
            if (x.done) return;
            if (!x.parser.isComplete()) std::rethrow_exception(io.error);
            x.peerClosed = true;
            x.done = true;
            return;
        }
        if (io.wait != 0) {
            x.sendWait = io.wait;
            return;
        }
        x.sendWait = 0;
        x.progressed = true;
        x.lastProgress = UptimeClock::now();
        if (!body) {
            x.headSent += static_cast<std::size_t>(io.bytes);
        } else {
            x.bodySent += io.bytes;
            if (x.upload) x.upload->add(static_cast<std::uint64_t>(io.bytes));
        }
    }
    if (x.everythingSent() && x.parser.isComplete()) x.done = true;
}

void HTTPConnection::receiveStep(Exchange& x, int maxBlocks) {
    for (int turn = 0; turn < maxBlocks && !x.done && !x.parser.isComplete(); ++turn) {
        const IO io = tls_ ? fromTLS(tls_->read(buffer_.data(), buffer_.size()), targetLabel_)
                           : plainRead(socket_.get(), buffer_.data(), buffer_.size(), targetLabel_);
        if (io.bytes > 0) {
            x.receiveWait = 0;
            handleReceived(x, buffer_.data(), static_cast<std::size_t>(io.bytes));
            continue;
        }
        if (io.endOfStream) {
            handleEndOfStream(x);
            return;
        }
        if (io.error) {
            if (!x.parser.isComplete()) std::rethrow_exception(io.error);
            x.peerClosed = true;
            evaluateComplete(x);
            return;
        }
        x.receiveWait = io.wait;
        return;
    }
}

void HTTPConnection::handleReceived(Exchange& x, const std::uint8_t* data, std::size_t size) {
    const UptimeInstant now = UptimeClock::now();
    if (!x.firstByteAt) {
        x.firstByteAt = now;
        if (x.onFirstByte) (*x.onFirstByte)();
    }
    x.lastProgress = now;
    x.progressed = true;
    HTTPResponseParser::Fed fed;
    try {
        fed = x.parser.feed(std::span<const std::uint8_t>(data, size));
    } catch (const HTTPParseError& e) {
        throw NetworkFailure::protocolError(e.what());
    }
    if (fed.body > 0 && x.download) x.download->add(static_cast<std::uint64_t>(fed.body));
    if (static_cast<std::size_t>(fed.consumed) < size)
        leftover_.insert(leftover_.end(), data + fed.consumed, data + size);
    if (x.parser.isComplete()) evaluateComplete(x);
}

void HTTPConnection::handleEndOfStream(Exchange& x) {
    x.peerClosed = true;
    if (!x.parser.isComplete() && x.parser.state() == HTTPResponseParser::State::untilClose) x.parser.markComplete();
    if (!x.parser.isComplete()) throw NetworkFailure::closed();
    evaluateComplete(x);
}

void HTTPConnection::evaluateComplete(Exchange& x) {
    if (x.everythingSent()) {
        x.done = true;
        return;
    }
    // The server answered before the upload ended.
    const auto& head = x.parser.head();
    if (!head) return;
    if (head->status >= 200 && head->status <= 299 && !x.peerClosed) return;  // goes on sending
    x.done = true;
}

HTTPConnection::Response HTTPConnection::finish(Exchange& x) {
    std::lock_guard lock(mutex_);
    operating_ = false;
    if (!x.parser.head()) {
        if (!closedError_) closedError_ = std::make_exception_ptr(NetworkFailure::closed());
        closeTransportLocked();
        throw NetworkFailure::protocolError("resposta sem cabeçalho");
    }
    Response response;
    response.head = *x.parser.head();
    response.bodyBytes = x.parser.bodyBytes();
    response.body = x.parser.takeCollected();
    response.bodyBytesSent = x.bodySent;
    response.sentAt = x.sentAt;
    response.firstByteAt = x.firstByteAt;
    response.completedAt = UptimeClock::now();
    response.reusable =
        response.head.keepAlive() && !x.peerClosed && x.parser.isComplete() && x.everythingSent() && !closedError_;
    if (!response.reusable) {
        if (!closedError_) closedError_ = std::make_exception_ptr(NetworkFailure::closed());
        closeTransportLocked();
    }
    return response;
}

}  // namespace kestrava
