#pragma once
#include "Platform/UniqueFd.hpp"
#include "SpeedTest/HTTP/TestTLS.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrava::testing {

// One accepted connection of the test server, read and written blocking.
class TestStream {
public:
    TestStream(int socket, TLSServerSession* tls) : socket_(socket), tls_(tls) {}

    // The next request head (through its empty line); nothing once the client
    // has gone. Bytes after it stay for readBody.
    std::optional<std::string> readHead();
    // Reads size body bytes, handing each piece with its offset to `piece`;
    // false when the stream ended first.
    bool readBody(std::int64_t size,
                  const std::function<void(const std::uint8_t*, std::size_t, std::int64_t)>& piece = {});
    bool write(std::string_view bytes);
    // Waits until the client closes its side or the time passes.
    bool waitForClose(std::chrono::milliseconds limit);
    void shutdownWrite();
    // When the handler returns, the connection is reset (RST) instead of
    // closed in order, as a server that drops a request unread does.
    void resetWhenDone() { reset_ = true; }
    bool resetRequested() const { return reset_; }

    static std::optional<std::int64_t> contentLength(const std::string& head);

private:
    ssize_t readSome(void* buffer, std::size_t size);

    int socket_;
    TLSServerSession* tls_;
    std::string pending_;
    bool reset_ = false;
};

// An HTTP server on 127.0.0.1 and a port of the system's choice; every
// connection runs `handler` on its own thread. Destroying it shuts every
// connection down and joins the threads.
class TestServer {
public:
    enum class Security { plain, trustedCertificate, selfSignedCertificate };
    using Handler = std::function<void(TestStream&)>;

    explicit TestServer(Handler handler, Security security = Security::plain);
    ~TestServer();

    std::uint16_t port() const noexcept { return port_; }
    int connections() const noexcept { return connections_.load(); }
    // The ALPN protocol of the latest TLS connection.
    std::string lastProtocol() const;
    // The SNI name of the latest TLS connection.
    std::string lastServerName() const;

private:
    void acceptLoop();

    Handler handler_;
    Security security_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<UniqueFd> sockets_;
    std::vector<std::thread> threads_;
    std::string lastProtocol_;
    std::string lastServerName_;
    std::thread acceptor_;
};

}  // namespace kestrava::testing
