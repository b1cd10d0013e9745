#pragma once
// A scripted probe on loopback for what the real one never does: it accepts
// connections, checks the control opening and runs a script per connection.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "LanCore/Address/IPv4Address.hpp"
#include "Platform/UniqueFd.hpp"

namespace kestrava::testing {

class ScriptedConnection {
public:
    explicit ScriptedConnection(UniqueFd fd) : fd_(std::move(fd)) {}

    bool writeBytes(const std::vector<std::uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool sendText(const std::string& json) {
        std::vector<std::uint8_t> frame;
        const auto n = static_cast<std::uint32_t>(json.size());
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
        frame.insert(frame.end(), json.begin(), json.end());
        return writeBytes(frame);
    }
    bool send(const nlohmann::json& message) { return sendText(message.dump()); }

    std::optional<std::vector<std::uint8_t>> readExactly(std::size_t size, std::chrono::milliseconds timeout) {
        std::vector<std::uint8_t> out(size);
        std::size_t have = 0;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (have < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            const ssize_t n = ::recv(fd_.get(), out.data() + have, size - have, 0);
            if (n <= 0) return std::nullopt;
            have += static_cast<std::size_t>(n);
        }
        return out;
    }
    // The next client frame as JSON; nullopt on close or time-out.
    std::optional<nlohmann::json> read(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        auto header = readExactly(4, timeout);
        if (!header) return std::nullopt;
        const std::uint32_t n =
            (std::uint32_t{(*header)[0]} << 24) | ((*header)[1] << 16) | ((*header)[2] << 8) | (*header)[3];
        auto body = readExactly(n, timeout);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(body->begin(), body->end());
    }
    // True when the client closed (or shut down) its side within the time.
    bool closedByClient(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t scratch[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(fd_.get(), scratch, sizeof scratch, 0);
            if (n <= 0) return true;
        }
        return false;
    }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
};

class FakeProbe {
public:
    using Script = std::function<void(ScriptedConnection&)>;

    // One script per accepted connection, in order; the last one repeats.
    explicit FakeProbe(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a = IPv4Address(127, 0, 0, 1).socketAddress(0);
        (void)::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        (void)::listen(listener_.get(), 8);
        socklen_t len = sizeof a;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    explicit FakeProbe(Script script) : FakeProbe(std::vector<Script>{std::move(script)}) {}
    ~FakeProbe() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    int accepted() const { return accepted_; }
    bool openingsWereControl() const { return openingsOK_; }

private:
    void run() {
        std::size_t index = 0;
        while (!stop_) {
            pollfd p{listener_.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!fd) continue;
            ++accepted_;
            ScriptedConnection connection(std::move(fd));
            auto opening = connection.readExactly(9, std::chrono::milliseconds(5000));
            const std::vector<std::uint8_t> control{'K', 'V', 'T', 'P', '/', '1', '\r', '\n', 'C'};
            if (!opening || *opening != control) openingsOK_ = false;
            scripts_[std::min(index, scripts_.size() - 1)](connection);
            ++index;
        }
    }

    std::vector<Script> scripts_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<bool> openingsOK_{true};
    std::thread thread_;
};

}  // namespace kestrava::testing
