#pragma once
// An origin probe on 127.0.0.1 with the probe-to-probe link and a target
// probe on 127.0.0.2, each a real server on its own port, and a raw control
// client for what the protocol client never sends.
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>

#include "ProbeServer/Server/ServerFixture.hpp"
#include "SpeedTest/Probe/Control/KVTPControl.hpp"
#include "SpeedTest/Probe/Origin/NativePeerOrigin.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Probe/Sockets/TCPSocket.hpp"

namespace kestrava::testing {

inline const IPv4Address originAddress(127, 0, 0, 1);
inline const IPv4Address targetAddress(127, 0, 0, 2);

// Entries of a /proc/self folder: the process's threads or descriptors.
inline int countEntries(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (!dir) return -1;
    int n = 0;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++n;
    ::closedir(dir);
    return n - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // the one opendir holds
}

// Speaks framed JSON to a probe, byte by byte as the test writes it.
class RawClient {
public:
    RawClient(IPv4Address host, std::uint16_t port) : socket_(TCPSocket::connect(host, port, std::nullopt, 2)) {
        const auto opening = KVTPPreamble::opening('C');
        writeBytes(opening);
    }
    ~RawClient() { socket_->close(); }

    void writeBytes(const std::vector<std::uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(socket_->fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<std::size_t>(n);
        }
    }
    void sendText(const std::string& text) {
        std::vector<std::uint8_t> frame;
        const auto n = static_cast<std::uint32_t>(text.size());
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<std::uint8_t>(n >> shift));
        frame.insert(frame.end(), text.begin(), text.end());
        writeBytes(frame);
    }
    void send(const nlohmann::json& message) { sendText(message.dump()); }

    // The next frame within the time, parsed; nothing on time-out or end.
    std::optional<nlohmann::json> next(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        std::uint8_t header[4];
        const auto deadline = std::chrono::steady_clock::now() + within;
        if (!readExactly(header, 4, deadline)) return std::nullopt;
        const std::uint32_t n = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                (std::uint32_t{header[2]} << 8) | header[3];
        std::string body(n, '\0');
        if (!readExactly(reinterpret_cast<std::uint8_t*>(body.data()), n, deadline + std::chrono::seconds(5)))
            return std::nullopt;
        lastSize = n;
        return nlohmann::json::parse(body, nullptr, false);
    }
    // The first message of that type (others are kept in skipped).
    std::optional<nlohmann::json> until(const std::string& type,
                                        std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = next(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
            if (!m) return std::nullopt;
            if ((*m)["type"] == type) return m;
            skipped.push_back(*m);
        }
        return std::nullopt;
    }
    // A relayed message of the target of that type.
    std::optional<nlohmann::json> relayed(const std::string& type,
                                          std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            auto m = until("peerMessage", std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now()));
            if (!m) return std::nullopt;
            if ((*m)["message"]["type"] == type) return (*m)["message"];
        }
        return std::nullopt;
    }
    // The "message" of the next "error" of code "peer".
    std::string peerError(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        auto m = until("error", within);
        if (!m) return "(nenhum erro)";
        EXPECT_EQ((*m)["code"], "peer");
        return (*m)["message"].get<std::string>();
    }

    std::vector<nlohmann::json> skipped;
    std::size_t lastSize = 0;

private:
    bool readExactly(std::uint8_t* out, std::size_t size, std::chrono::steady_clock::time_point deadline) {
        std::size_t have = 0;
        while (have < size) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{socket_->fd(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = ::recv(socket_->fd(), out + have, size - have, 0);
            if (n <= 0) return false;
            have += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::shared_ptr<TCPSocket> socket_;
};

class OriginFixture : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        auto origin = configuration();
        origin.peerOrigin = std::make_shared<NativePeerOrigin>();
        origin.udpBufferBytes = 4 * 1024 * 1024;
        startServer(origin);
        startTarget();
    }
    void TearDown() override {
        if (target) target->stop();
        ServerFixture::TearDown();
    }

    // idleTimeout: how long the target keeps a silent control session.
    void startTarget(std::optional<double> idleTimeout = std::nullopt) {
        auto c = configuration();
        if (idleTimeout) c.idleTimeout = *idleTimeout;
        c.bindAddress = targetAddress;
        c.udpBufferBytes = 4 * 1024 * 1024;
        target = std::make_unique<ProbeServer>(std::move(c), logger);
        target->start();
        targetPort = target->port();
    }

    // A raw client with its link open, before any hello to the target.
    std::unique_ptr<RawClient> openRaw() {
        auto client = std::make_unique<RawClient>(originAddress, port);
        client->send({{"type", "hello"}, {"protocol", 1}, {"client", "teste"}});
        EXPECT_TRUE(client->until("welcome"));
        client->send({{"type", "peerOpen"}, {"host", targetAddress.description()}, {"port", targetPort}});
        auto ready = client->until("peerReady");
        EXPECT_TRUE(ready);
        if (ready) readyMessage = *ready;
        return client;
    }
    // The target's welcome through the link; its session.
    std::string greetTarget(RawClient& client) {
        client.send({{"type", "peerSend"}, {"message", {{"type", "hello"}, {"protocol", 1}, {"client", "teste"}}}});
        auto welcome = client.relayed("welcome");
        EXPECT_TRUE(welcome);
        return welcome ? (*welcome)["session"].get<std::string>() : "";
    }

    // A relaying control that has read the target's welcome, as every client
    // does before its first echo or test: the origin holds them back until then.
    KVTPControl::Peer openGreetedPeer() {
        auto peer = KVTPControl::openPeer(originAddress, port, std::nullopt, 4, targetAddress, targetPort);
        peer.control->send(KVTPOutgoing::Hello{KVTP::clientDescription()});
        (void)peer.control->expect(5, "apresentação do destino (welcome)", [](const KVTPIncoming& m) {
            return m.is<KVTPIncoming::Welcome>() ? std::optional(true) : std::nullopt;
        });
        return peer;
    }

    std::unique_ptr<ProbeServer> target;
    std::uint16_t targetPort = 0;
    nlohmann::json readyMessage;
};

}  // namespace kestrava::testing
