#include "ProbeThroughputClient.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PlaneTest.hpp"
#include "ProbeServer/Protocol/ControlFrame.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Protocol/FrameDecoder.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Failure = ProbeThroughputClient::Failure;

// Reads of 256 KiB would make this client, not the probe, the limit of one
// stream; the bare pair of the limit column reads the same size.
constexpr std::size_t receiveBufferSize = ProbeThroughputClient::readSize;

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const noexcept { return fd_; }
    void reset() noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Socket connectLoopback(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) throw Failure(errnoText("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw Failure(errnoText("connect"));
    return socket;
}

void setTimeout(int fd, int option, std::chrono::milliseconds timeout) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value);
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

Bytes opening(KVTPServer::ConnectionType type) {
    Bytes bytes(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
    bytes.push_back(static_cast<std::uint8_t>(type));
    return bytes;
}

// The control connection: frames out, frames in through the protocol's own decoder.
class Control {
public:
    explicit Control(std::uint16_t port) : socket_(connectLoopback(port)) {
        const Bytes bytes = opening(KVTPServer::ConnectionType::control);
        if (!sendAll(socket_.get(), bytes.data(), bytes.size())) throw Failure(errnoText("control preamble"));
    }

    void send(const nlohmann::json& message) {
        const std::string body = message.dump();
        const Bytes frame =
            ControlFrame::encode(ByteView(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        if (!sendAll(socket_.get(), frame.data(), frame.size())) throw Failure(errnoText("control send"));
    }

    // The next message, or nullopt when `until` passes first.
    std::optional<nlohmann::json> read(Clock::time_point until) {
        for (;;) {
            if (std::optional<Bytes> body = decoder_.next()) {
                nlohmann::json message = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
                if (!message.is_object()) throw Failure("the probe sent a control frame that is not a JSON object");
                return message;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{socket_.get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
            if (ready < 0 && errno != EINTR) throw Failure(errnoText("poll"));
            if (ready <= 0) continue;
            std::uint8_t buffer[FrameDecoder::readChunk];
            const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
            if (n == 0) throw Failure("the probe closed the control connection");
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                throw Failure(errnoText("control receive"));
            }
            decoder_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // The next message, which must come before `until`.
    nlohmann::json expect(Clock::time_point until, const char* what) {
        std::optional<nlohmann::json> message = read(until);
        if (!message) throw Failure(std::string("no ") + what + " from the probe in time");
        const std::string type = message->value("type", "");
        if (type == "error" || type == "busy")
            throw Failure("the probe answered " + type + ": " + message->value("code", std::string()) + " " +
                          message->value("message", std::string()));
        return *message;
    }

private:
    Socket socket_;
    FrameDecoder decoder_;
};

SessionToken parseToken(const std::string& text) {
    if (text.size() != 32 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw Failure("welcome without a valid session token");
    return SessionToken{std::stoull(text.substr(0, 16), nullptr, 16), std::stoull(text.substr(16), nullptr, 16)};
}

std::uint64_t byteCount(const nlohmann::json& message, const char* key) {
    const auto it = message.find(key);
    if (it == message.end() || !it->is_number_unsigned()) throw Failure(std::string("result without ") + key);
    return it->get<std::uint64_t>();
}

// What the data threads share with the control thread.
struct Shared {
    std::atomic<bool> stop{false};
};

struct StreamTally {
    std::uint64_t bytes = 0;
    std::optional<Clock::time_point> firstByte;
    std::optional<Clock::time_point> lastByte;
};

void receiveStream(int fd, Shared& shared, StreamTally& tally) {
    setTimeout(fd, SO_RCVTIMEO, std::chrono::milliseconds(250));
    std::vector<std::uint8_t> buffer(receiveBufferSize);
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (!tally.firstByte) tally.firstByte = Clock::now();
            tally.bytes += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        break;  // the probe's end of the stream, or a broken connection
    }
    tally.lastByte = Clock::now();
}

// An upload through the product's own client plane, as a LAN test runs it.
ProbeThroughputClient::Outcome planeUpload(std::uint16_t port, int streams, int seconds) {
    const PlaneTest test = openPlaneTest(port, SpeedDirection::upload, streams, seconds);
    (void)expectMessage<KVTPIncoming::Started>(*test.control, 10);
    test.plane->startSending();
    const auto result = expectMessage<KVTPIncoming::TCPResult>(*test.control, seconds + 20.0);
    closePlaneTest(test);
    if (auto error = test.plane->firstError()) throw Failure(error->what());
    if (!result.rxBytes || !result.txBytes || !result.seconds)
        throw Failure("result without rxBytes, txBytes or seconds");
    ProbeThroughputClient::Outcome outcome;
    outcome.probeRxBytes = *result.rxBytes;
    outcome.probeTxBytes = *result.txBytes;
    outcome.probeSeconds = *result.seconds;
    outcome.clientBytes = test.plane->bytes();
    outcome.receivedBytes = outcome.probeRxBytes;
    outcome.receiverSeconds = outcome.probeSeconds;
    return outcome;
}

}  // namespace

ProbeThroughputClient::Outcome ProbeThroughputClient::run(std::uint16_t port, TCPTestDirection direction, int streams,
                                                          int seconds) {
    if (direction == TCPTestDirection::bidir) throw Failure("the benchmark measures download and upload only");
    if (direction == TCPTestDirection::upload) return planeUpload(port, streams, seconds);

    Control control(port);
    control.send({{"type", "hello"}, {"protocol", KVTPServer::protocolVersion}, {"client", "TCPThroughputBenchmark"}});
    const nlohmann::json welcome = control.expect(Clock::now() + std::chrono::seconds(5), "welcome");
    if (welcome.value("type", "") != "welcome") throw Failure("expected welcome, got " + welcome.dump());
    const SessionToken token = parseToken(welcome.value("session", std::string()));

    control.send({{"type", "tcp"}, {"direction", direction}, {"streams", streams}, {"duration", seconds}});
    const nlohmann::json ready = control.expect(Clock::now() + std::chrono::seconds(5), "ready");
    if (ready.value("type", "") != "ready") throw Failure("expected ready, got " + ready.dump());

    Shared shared;

    // Declared before the threads, so that every thread is joined before its socket closes.
    std::vector<Socket> sockets;
    std::vector<StreamTally> tallies(static_cast<std::size_t>(streams));
    for (int s = 0; s < streams; ++s) {
        Socket socket = connectLoopback(port);
        Bytes hello = opening(KVTPServer::ConnectionType::data);
        const Bytes body = DataHello{token, DataDirection::download, static_cast<std::uint16_t>(s)}.bytes();
        hello.insert(hello.end(), body.begin(), body.end());
        if (!sendAll(socket.get(), hello.data(), hello.size())) throw Failure(errnoText("data hello"));
        sockets.push_back(std::move(socket));
    }

    std::vector<std::jthread> threads;
    // Whatever ends this scope early must unblock and join the stream threads.
    struct Release {
        Shared& shared;
        std::vector<Socket>& sockets;
        std::vector<std::jthread>& threads;
        ~Release() {
            shared.stop = true;
            bool joined = true;
            for (auto& t : threads) joined = joined && !t.joinable();
            if (!joined)
                for (auto& s : sockets) ::shutdown(s.get(), SHUT_RDWR);
            for (auto& t : threads)
                if (t.joinable()) t.join();
        }
    } release{shared, sockets, threads};
    for (int s = 0; s < streams; ++s) {
        const int fd = sockets[static_cast<std::size_t>(s)].get();
        StreamTally& tally = tallies[static_cast<std::size_t>(s)];
        threads.emplace_back([fd, &shared, &tally] { receiveStream(fd, shared, tally); });
    }

    const nlohmann::json started = control.expect(Clock::now() + std::chrono::seconds(10), "started");
    if (started.value("type", "") != "started") throw Failure("expected started, got " + started.dump());
    const Clock::time_point startedAt = Clock::now();

    const Clock::time_point giveUp = startedAt + std::chrono::seconds(seconds + 10);
    std::optional<nlohmann::json> result;
    while (!result) {
        const Clock::time_point now = Clock::now();
        if (now >= giveUp) throw Failure("no result from the probe in time");
        std::optional<nlohmann::json> message = control.read(giveUp);
        if (!message) continue;
        const std::string type = message->value("type", "");
        if (type == "result") {
            result = std::move(message);
        } else if (type == "error" || type == "busy") {
            throw Failure("the probe answered " + type + ": " + message->value("message", std::string()));
        }
    }
    shared.stop = true;
    for (auto& t : threads) t.join();

    Outcome outcome;
    outcome.probeRxBytes = byteCount(*result, "rxBytes");
    outcome.probeTxBytes = byteCount(*result, "txBytes");
    const auto secondsIt = result->find("seconds");
    if (secondsIt == result->end() || !secondsIt->is_number()) throw Failure("result without seconds");
    outcome.probeSeconds = secondsIt->get<double>();
    for (const StreamTally& tally : tallies) outcome.clientBytes += tally.bytes;

    Clock::time_point first = startedAt;
    Clock::time_point last = startedAt;
    for (const StreamTally& tally : tallies) {
        if (tally.firstByte) first = std::min(first, *tally.firstByte);
        if (tally.lastByte) last = std::max(last, *tally.lastByte);
    }
    outcome.receivedBytes = outcome.clientBytes;
    outcome.receiverSeconds = std::chrono::duration<double>(last - first).count();
    return outcome;
}

}  // namespace kestrava::bench
