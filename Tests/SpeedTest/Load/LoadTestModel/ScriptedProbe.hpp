#pragma once
// A probe stand-in on 127.0.0.1 for one client: it welcomes the hello with
// the agent description it was given, then reads and answers nothing more
// until the client goes or the stand-in is destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Support/LoopbackSockets.hpp"

namespace kestrava::testing {

class ScriptedProbe {
public:
    explicit ScriptedProbe(std::string agent) : agent_(std::move(agent)) {
        listener_ = boundSocket(SOCK_STREAM, 0);
        EXPECT_GE(listener_, 0);
        port = localPort(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedProbe() {
        ::shutdown(listener_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listener_);
    }
    ScriptedProbe(const ScriptedProbe&) = delete;
    ScriptedProbe& operator=(const ScriptedProbe&) = delete;
    std::uint16_t port = 0;

private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) return;
        {
            std::lock_guard lock(mutex_);
            client_ = client;
        }
        char opening[9];
        std::uint8_t header[4];
        if (::recv(client, opening, sizeof opening, MSG_WAITALL) == 9 &&
            ::recv(client, header, sizeof header, MSG_WAITALL) == 4) {
            std::string hello((std::size_t{header[2]} << 8) | header[3], '\0');
            ::recv(client, hello.data(), hello.size(), MSG_WAITALL);
            const std::string welcome =
                R"({"type":"welcome","protocol":1,"session":")" + std::string(32, 'a') + R"(","agent":)" + agent_ + "}";
            const auto n = static_cast<std::uint32_t>(welcome.size());
            const std::uint8_t length[4] = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                                            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
            ::send(client, length, 4, MSG_NOSIGNAL);
            ::send(client, welcome.data(), welcome.size(), MSG_NOSIGNAL);
            char rest[256];
            while (::recv(client, rest, sizeof rest, 0) > 0) {}
        }
        std::lock_guard lock(mutex_);
        client_ = -1;
        ::close(client);
    }
    std::string agent_;
    int listener_ = -1;
    std::mutex mutex_;
    int client_ = -1;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace kestrava::testing
