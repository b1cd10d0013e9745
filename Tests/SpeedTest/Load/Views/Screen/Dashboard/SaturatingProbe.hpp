#pragma once
// A scripted probe: a relay on 127.0.0.1 in front of a real probe that
// passes every connection through unchanged, except the probe's counters on
// the control connection, which it raises to the largest values the wire
// allows (2^64 − 1 for the unsigned counts), and its name to a long one.
#include <arpa/inet.h>
#include <cstdint>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrava::testing {

class SaturatingProbe {
public:
    explicit SaturatingProbe(std::uint16_t probePort) : target_(probePort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        ::listen(listener_, 64);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~SaturatingProbe() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : pipes_) t.join();
        for (const int fd : fds_) ::close(fd);
        ::close(listener_);
    }
    SaturatingProbe(const SaturatingProbe&) = delete;
    SaturatingProbe& operator=(const SaturatingProbe&) = delete;

    static constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::int64_t signedTop = std::numeric_limits<std::int64_t>::max();
    std::uint16_t port = 0;
    // Its name, long and shaped like markup.
    static constexpr const char* longName =
        "<b>Bancada & Cia</b> do laboratório de redes do segundo andar, sala de servidores";

    static std::string raised(const std::string& body) {
        auto j = nlohmann::json::parse(body, nullptr, false);
        if (!j.is_object() || !j.contains("type")) return body;
        const auto type = j["type"].get<std::string>();
        if (type == "welcome" && j.contains("agent") && j["agent"].is_object()) {
            j["agent"]["name"] = longName;
            return j.dump();
        }
        if (type != "loadStats" && type != "loadResult") return body;
        for (const char* key : {"accepted", "rejected", "closedByClient", "dropped", "requests"}) j[key] = top;
        // Signed on the wire: its largest value.
        j["peakActive"] = signedTop;
        if (type == "loadStats") j["active"] = signedTop;
        return j.dump();
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    static bool readAll(int fd, void* data, std::size_t n) {
        return n == 0 || ::recv(fd, data, n, MSG_WAITALL) == static_cast<ssize_t>(n);
    }
    static bool writeAll(int fd, const void* data, std::size_t n) {
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            p += sent;
            n -= static_cast<std::size_t>(sent);
        }
        return true;
    }
    static void copy(int from, int to) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n <= 0 || !writeAll(to, buffer, static_cast<std::size_t>(n))) break;
        }
        ::shutdown(to, SHUT_WR);
    }
    // The probe's control frames: a 4-byte big-endian length, then JSON.
    static void rewrite(int from, int to) {
        for (;;) {
            std::uint8_t header[4];
            if (!readAll(from, header, 4)) break;
            const std::uint32_t n = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                    (std::uint32_t{header[2]} << 8) | header[3];
            std::string body(n, '\0');
            if (!readAll(from, body.data(), n)) break;
            const std::string out = raised(body);
            const auto m = static_cast<std::uint32_t>(out.size());
            const std::uint8_t length[4] = {static_cast<std::uint8_t>(m >> 24), static_cast<std::uint8_t>(m >> 16),
                                            static_cast<std::uint8_t>(m >> 8), static_cast<std::uint8_t>(m)};
            if (!writeAll(to, length, 4) || !writeAll(to, out.data(), out.size())) break;
        }
        ::shutdown(to, SHUT_WR);
    }
    void acceptLoop() {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            std::lock_guard lock(mutex_);
            fds_.push_back(client);
            fds_.push_back(server);
            if (stopping_) return;
            pipes_.emplace_back([this, client, server] { serve(client, server); });
        }
    }
    void serve(int client, int server) {
        sockaddr_in a = loopback(target_);
        char opening[9];
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !readAll(client, opening, 9) ||
            !writeAll(server, opening, 9)) {
            ::shutdown(client, SHUT_RDWR);
            return;
        }
        const bool control = opening[8] == 'C';
        std::thread up([client, server] { copy(client, server); });
        if (control)
            rewrite(server, client);
        else
            copy(server, client);
        up.join();
    }

    std::uint16_t target_;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> fds_;
    std::vector<std::thread> pipes_;
};

}  // namespace kestrava::testing
