#include "SpeedTest/HTTP/TestServer.hpp"

#include "Platform/ThreadName.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace kestrava::testing {

std::optional<std::string> TestStream::readHead() {
    while (true) {
        const std::size_t end = pending_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = pending_.substr(0, end + 4);
            pending_.erase(0, end + 4);
            return head;
        }
        char buffer[4096];
        const ssize_t got = readSome(buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool TestStream::readBody(std::int64_t size,
                          const std::function<void(const std::uint8_t*, std::size_t, std::int64_t)>& piece) {
    std::int64_t offset = 0;
    if (!pending_.empty()) {
        const auto take =
            static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(pending_.size())));
        if (piece) piece(reinterpret_cast<const std::uint8_t*>(pending_.data()), take, 0);
        pending_.erase(0, take);
        offset = static_cast<std::int64_t>(take);
    }
    std::vector<std::uint8_t> buffer(1 << 16);
    while (offset < size) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(buffer.size())));
        const ssize_t got = readSome(buffer.data(), want);
        if (got <= 0) return false;
        if (piece) piece(buffer.data(), static_cast<std::size_t>(got), offset);
        offset += got;
    }
    return true;
}

bool TestStream::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put =
            tls_ ? tls_->write(bytes.data(), bytes.size()) : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool TestStream::waitForClose(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0) {
            char byte;
            const ssize_t got = ::recv(socket_, &byte, 1, MSG_PEEK);
            if (got <= 0) return true;
            char sink[4096];
            if (readSome(sink, sizeof sink) <= 0) return true;  // drain what the client still sends
        }
    }
    return false;
}

void TestStream::shutdownWrite() { ::shutdown(socket_, SHUT_WR); }

ssize_t TestStream::readSome(void* buffer, std::size_t size) {
    if (tls_) return tls_->read(buffer, size);
    while (true) {
        const ssize_t got = ::recv(socket_, buffer, size, 0);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::optional<std::int64_t> TestStream::contentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return std::nullopt;
    return std::stoll(head.substr(at + 17));
}

TestServer::TestServer(Handler handler, Security security) : handler_(std::move(handler)), security_(security) {
    ::signal(SIGPIPE, SIG_IGN);  // the TLS library writes with write()
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 64) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("test server cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] {
        setCurrentThreadName("Kestrava.test.http.accept");
        acceptLoop();
    });
}

TestServer::~TestServer() {
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (const UniqueFd& socket : sockets_)
            if (socket) ::shutdown(socket.get(), SHUT_RDWR);
    }
    for (std::thread& thread : threads_) thread.join();
}

std::string TestServer::lastServerName() const {
    std::lock_guard lock(mutex_);
    return lastServerName_;
}

std::string TestServer::lastProtocol() const {
    std::lock_guard lock(mutex_);
    return lastProtocol_;
}

void TestServer::acceptLoop() {
    while (!stopping_) {
        UniqueFd socket(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!socket) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ++connections_;
        const int descriptor = socket.get();
        std::lock_guard lock(mutex_);
        sockets_.push_back(std::move(socket));
        threads_.emplace_back([this, descriptor] {
            setCurrentThreadName("Kestrava.test.http.conn");
            std::unique_ptr<TLSServerSession> tls;
            if (security_ != Security::plain) {
                const auto& certificates = TestCertificates::shared();
                const bool trusted = security_ == Security::trustedCertificate;
                tls = std::make_unique<TLSServerSession>(
                    descriptor, trusted ? certificates.serverCertificate : certificates.selfSignedCertificate,
                    trusted ? certificates.serverKey : certificates.selfSignedKey);
                if (!tls->accept()) {
                    ::shutdown(descriptor, SHUT_RDWR);
                    return;
                }
                std::lock_guard lock(mutex_);
                lastProtocol_ = tls->negotiatedProtocol();
                lastServerName_ = tls->serverName();
            }
            TestStream stream(descriptor, tls.get());
            handler_(stream);
            if (stream.resetRequested()) {
                const linger abortive{1, 0};
                ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                std::lock_guard lock(mutex_);
                for (UniqueFd& socket : sockets_)
                    if (socket.get() == descriptor) socket.reset();
                return;
            }
            // The client sees the end of the stream; the descriptor closes with the server.
            ::shutdown(descriptor, SHUT_RDWR);
        });
    }
}

}  // namespace kestrava::testing
