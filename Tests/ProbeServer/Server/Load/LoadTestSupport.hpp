#pragma once
// A real probe on 127.0.0.1 for the load-test tests, a control client and a
// generator of load connections that speaks the load stream with raw sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Log/SystemLog.hpp"
#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/SessionToken.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"
#include "Support/TempFolder.hpp"

namespace kestrava::loadtesting {

using namespace std::chrono_literals;

class QuietSystemLog : public SystemLog {
public:
    QuietSystemLog() : SystemLog("kestrava-tests", "carga") {}
    void write(Type, std::string_view) override {}
};

inline int connectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}
inline bool writeAll(int fd, const Bytes& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

// Exactly size bytes, or nullopt on close, error or time-out.
inline std::optional<Bytes> readExactly(int fd, std::size_t size, std::chrono::milliseconds timeout = 5s) {
    Bytes out(size);
    std::size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (have < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, out.data() + have, size - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        have += static_cast<std::size_t>(n);
    }
    return out;
}

// How the probe ended the connection: reset, a normal close, or nothing yet.
enum class Ending { reset, closed, open };
inline Ending endingWithin(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Ending::open;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Ending::open;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n == 0) return Ending::closed;
        if (n < 0 && errno == ECONNRESET) return Ending::reset;
        if (n < 0 && errno != EINTR && errno != EAGAIN) return Ending::closed;
    }
}

// The client's load-stream messages.
struct LoadMessage {
    static Bytes opening(const SessionToken& token, std::uint32_t connection) {
        Bytes out(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
        out.push_back('L');
        BigEndian::append(out, token.high);
        BigEndian::append(out, token.low);
        BigEndian::append(out, connection);
        return out;
    }
    static Bytes download(std::uint32_t kbps) {
        Bytes out{'D'};
        BigEndian::append(out, kbps);
        return out;
    }
    static Bytes upload(std::uint32_t length) {
        Bytes out{'U'};
        BigEndian::append(out, length);
        out.resize(out.size() + length, 0x5A);
        return out;
    }
    static Bytes request(std::uint32_t seq, std::uint64_t sentNs, std::uint32_t length, std::uint16_t body = 0) {
        Bytes out{'Q'};
        BigEndian::append(out, seq);
        BigEndian::append(out, sentNs);
        BigEndian::append(out, length);
        BigEndian::append(out, body);
        out.resize(out.size() + body, 0x33);
        return out;
    }
};

// Checks one 'R' with its payload read from the socket.
inline ::testing::AssertionResult readsResponse(int fd, std::uint32_t seq, std::uint64_t sentNs, std::uint32_t length) {
    auto header = readExactly(fd, 17);
    if (!header) return ::testing::AssertionFailure() << "no response header";
    if ((*header)[0] != 'R') return ::testing::AssertionFailure() << "type " << int((*header)[0]);
    const auto gotSeq = BigEndian::load<std::uint32_t>(header->data() + 1);
    const auto gotSent = BigEndian::load<std::uint64_t>(header->data() + 5);
    const auto gotLength = BigEndian::load<std::uint32_t>(header->data() + 13);
    if (gotSeq != seq || gotSent != sentNs || gotLength != length)
        return ::testing::AssertionFailure() << "R " << gotSeq << " " << gotSent << " " << gotLength << ", wanted "
                                             << seq << " " << sentNs << " " << length;
    if (length > 0 && !readExactly(fd, length)) return ::testing::AssertionFailure() << "no payload";
    return ::testing::AssertionSuccess();
}

class ControlConnection {
public:
    // Port -1: no connection yet (see adopt).
    explicit ControlConnection(int port) : fd_(port > 0 ? connectLoopback(static_cast<std::uint16_t>(port)) : -1) {
        if (fd_ >= 0) writeAll(fd_, std::string("KVTP/1\r\nC").data(), 9);
    }
    // Takes over a connected socket that already sent its preamble.
    void adopt(int fd) {
        close();
        fd_ = fd;
    }
    ~ControlConnection() { close(); }
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool sendFrame(const std::string& body) {
        Bytes frame;
        BigEndian::append(frame, static_cast<std::uint32_t>(body.size()));
        frame.insert(frame.end(), body.begin(), body.end());
        return writeAll(fd_, frame);
    }
    bool send(const nlohmann::json& message) { return sendFrame(message.dump()); }

    // The next frame's raw body.
    std::optional<Bytes> readBody(std::chrono::milliseconds timeout = 5s) {
        auto header = readExactly(fd_, 4, timeout);
        if (!header) return std::nullopt;
        return readExactly(fd_, BigEndian::load<std::uint32_t>(header->data()), timeout);
    }
    std::optional<nlohmann::json> read(std::chrono::milliseconds timeout = 5s) {
        auto body = readBody(timeout);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(body->begin(), body->end());
    }
    // The next message of that type; others are kept in `skipped`.
    std::optional<nlohmann::json> readType(const std::string& type, std::chrono::milliseconds timeout = 8s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto message = read(left);
            if (!message) return std::nullopt;
            if ((*message)["type"] == type) return message;
            skipped.push_back(*message);
        }
    }
    std::optional<SessionToken> hello(const std::string& client = "teste de carga") {
        send({{"type", "hello"}, {"protocol", 1}, {"client", client}});
        auto welcome = read();
        if (!welcome || (*welcome)["type"] != "welcome") return std::nullopt;
        const std::string text = (*welcome)["session"];
        SessionToken token;
        token.high = std::stoull(text.substr(0, 16), nullptr, 16);
        token.low = std::stoull(text.substr(16), nullptr, 16);
        return token;
    }

    std::vector<nlohmann::json> skipped;

private:
    int fd_ = -1;
};

class ProbeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logger = std::make_shared<ProbeLogger>(folder / "probe.log", 50'000'000, 2, true,
                                               std::make_shared<QuietSystemLog>());
    }
    void TearDown() override {
        if (server) server->stop();
    }

    ProbeServer::Configuration configuration() const {
        ProbeServer::Configuration c;
        c.services = standardServices();
        c.port = 0;
        c.bindAddress = IPv4Address(127, 0, 0, 1);
        c.idleTimeout = 30;
        c.reactorThreads = 2;
        c.loadKeepaliveTimeout = 30;
        return c;
    }
    void startServer(ProbeServer::Configuration c) {
        server = std::make_unique<ProbeServer>(std::move(c), logger);
        server->start();
        port = server->port();
    }

    std::string logText() const {
        std::ifstream file(folder / "probe.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(10ms);
        }
        return condition();
    }
    bool logContains(const std::string& text, std::chrono::milliseconds within = 3s) const {
        return eventually([&] { return logText().find(text) != std::string::npos; }, within);
    }

    testing::TempFolder folder;
    std::shared_ptr<ProbeLogger> logger;
    std::unique_ptr<ProbeServer> server;
    std::uint16_t port = 0;
};

}  // namespace kestrava::loadtesting
