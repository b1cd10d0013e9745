#pragma once
// A small client of the probe's TCP side for the tests: raw sockets, the
// protocol's own framing, nlohmann-json to read the server's messages.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"

namespace kestrava::testing {

// 127.0.a.b for the n-th of many client addresses (n from 0), never 127.0.0.1.
inline std::uint32_t loopbackSource(int n) {
    return (127u << 24) | (static_cast<std::uint32_t>(1 + n / 250) << 8) | static_cast<std::uint32_t>(1 + n % 250);
}

class RawConnection {
public:
    // source: the local address to connect from (host order), any of 127.0.0.0/8;
    // receiveBuffer: SO_RCVBUF before connecting, when not 0.
    explicit RawConnection(std::uint16_t port, std::uint32_t source = INADDR_LOOPBACK, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (source != INADDR_LOOPBACK) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(source);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fd_, bytes + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool write(const std::vector<std::uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    bool write(const std::string& text) { return write(text.data(), text.size()); }

    bool sendPreamble(char type) {
        std::vector<std::uint8_t> bytes(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
        bytes.push_back(static_cast<std::uint8_t>(type));
        return write(bytes);
    }

    // Exactly size bytes, or nullopt when the peer closed or the time ran out.
    std::optional<std::vector<std::uint8_t>> readExactly(std::size_t size, std::chrono::milliseconds timeout) {
        std::vector<std::uint8_t> out(size);
        std::size_t have = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (have < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            const ssize_t n = ::recv(fd_, out.data() + have, size - have, 0);
            if (n <= 0) return std::nullopt;
            have += static_cast<std::size_t>(n);
        }
        return out;
    }

    // True when the peer closed (or reset) the connection within the time;
    // data that arrives first is read and dropped.
    bool closedWithin(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t buffer[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
        }
    }

protected:
    int fd_ = -1;
    bool connected_ = false;
};

class ControlClient : public RawConnection {
public:
    explicit ControlClient(std::uint16_t port, std::uint32_t source = INADDR_LOOPBACK) : RawConnection(port, source) {
        if (connected_) sendPreamble('C');
    }

    bool sendFrame(const std::string& body) {
        std::vector<std::uint8_t> frame;
        const auto length = static_cast<std::uint32_t>(body.size());
        for (int i = 3; i >= 0; --i) frame.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        frame.insert(frame.end(), body.begin(), body.end());
        return write(frame);
    }
    bool send(const nlohmann::json& message) { return sendFrame(message.dump()); }

    // The next message, or nullopt on close or time-out. The default waits
    // are generous for sanitizer builds on a loaded machine: a first hello
    // may have to read the host's interfaces.
    std::optional<nlohmann::json> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
        auto header = readExactly(4, timeout);
        if (!header) return std::nullopt;
        const std::uint32_t length = (std::uint32_t{(*header)[0]} << 24) | (std::uint32_t{(*header)[1]} << 16) |
                                     (std::uint32_t{(*header)[2]} << 8) | (*header)[3];
        auto body = readExactly(length, timeout);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(body->begin(), body->end());
    }

    // The next message whose type is the given one; others are skipped.
    std::optional<nlohmann::json> readType(const std::string& type,
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto message = read(left);
            if (!message) return std::nullopt;
            if ((*message)["type"] == type) return message;
        }
    }

    // hello, then the welcome's session token.
    std::optional<SessionToken> hello(const std::string& client = "teste") {
        send({{"type", "hello"}, {"protocol", 1}, {"client", client}});
        auto welcome = read();
        if (!welcome || (*welcome)["type"] != "welcome") return std::nullopt;
        const std::string text = (*welcome)["session"];
        if (text.size() != 32) return std::nullopt;
        SessionToken token;
        token.high = std::stoull(text.substr(0, 16), nullptr, 16);
        token.low = std::stoull(text.substr(16), nullptr, 16);
        return token;
    }
};

// One data connection of a TCP test: preamble 'D' and the data hello.
class DataClient : public RawConnection {
public:
    DataClient(std::uint16_t port, const SessionToken& token, DataDirection direction, std::uint16_t stream)
        : RawConnection(port) {
        if (!connected_) return;
        sendPreamble('D');
        write(DataHello{token, direction, stream}.bytes());
    }
};

}  // namespace kestrava::testing
