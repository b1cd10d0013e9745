#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Server/ProbeServer.hpp"
#include "SpeedTest/Model/SpeedTestResult.hpp"

using namespace kestrava;
using Probe = SpeedTestResult::ProbeInfo;
using Iface = Probe::NetworkInterface;

namespace {

// A control connection spoken by hand: the preamble with 'C', then frames of
// a 4-byte big-endian length and a JSON body.
class ControlConnection {
public:
    explicit ControlConnection(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        std::string opening(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
        ok_ = ok_ && write(opening + "C");
    }
    ~ControlConnection() { ::close(fd_); }

    bool send(const nlohmann::json& message) {
        const std::string body = message.dump();
        std::string frame;
        for (int i = 3; i >= 0; --i) frame.push_back(static_cast<char>(body.size() >> (8 * i)));
        return ok_ && write(frame + body);
    }

    std::optional<nlohmann::json> read() {
        auto header = readExactly(4);
        if (!header) return std::nullopt;
        std::uint32_t length = 0;
        for (unsigned char c : *header) length = length << 8 | c;
        auto body = readExactly(length);
        if (!body) return std::nullopt;
        return nlohmann::json::parse(*body);
    }

private:
    bool write(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    std::optional<std::string> readExactly(std::size_t size) {
        std::string out(size, '\0');
        std::size_t have = 0;
        while (have < size) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) return std::nullopt;
            const ssize_t n = ::recv(fd_, out.data() + have, size - have, 0);
            if (n <= 0) return std::nullopt;
            have += static_cast<std::size_t>(n);
        }
        return out;
    }
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace

TEST(ProbeInfoFromServer, TheInfoAgentOfARunningProbeDecodes) {
    ProbeServer::Configuration configuration;
    configuration.port = 0;
    configuration.bindAddress = IPv4Address(127, 0, 0, 1);
    configuration.version = "7.3.1";
    ProbeServer server(configuration);
    server.start();
    struct StopAtEnd {
        ProbeServer& s;
        ~StopAtEnd() { s.stop(); }
    } stopAtEnd{server};

    ControlConnection connection(server.port());
    ASSERT_TRUE(connection.send({{"type", "info"}}));
    const auto reply = connection.read();
    ASSERT_TRUE(reply);
    ASSERT_EQ((*reply)["type"], "info") << reply->dump();
    const Probe probe = (*reply)["agent"].get<Probe>();
    const ProbeHostInfo host = server.hostInfo();

    EXPECT_EQ(probe.name, host.name);
    EXPECT_EQ(probe.version, "7.3.1");
    EXPECT_EQ(probe.os, host.os);
    EXPECT_FALSE(probe.os->empty());
    EXPECT_EQ(probe.cpuCount, static_cast<int>(std::thread::hardware_concurrency()));
    EXPECT_EQ(probe.cpuModel, host.cpuModel);
    // The server writes no address, port or platform: the client fills the first two.
    EXPECT_FALSE(probe.address);
    EXPECT_FALSE(probe.port);
    EXPECT_FALSE(probe.platform);
    EXPECT_EQ(probe.features, ProbeHostInfo::features(host.load.has_value(), host.peer));
    EXPECT_TRUE(probe.supportsLargeEcho());
    EXPECT_EQ(probe.supportsLoad(), host.load.has_value());
    if (host.load) EXPECT_EQ(probe.load, (Probe::LoadCapability{host.load->maxConnections, host.load->backlog}));

    ASSERT_EQ(probe.interfaces.size(), host.interfaces.size());
    for (std::size_t i = 0; i < host.interfaces.size(); ++i) {
        SCOPED_TRACE(host.interfaces[i].bsdName);
        const Iface& got = probe.interfaces[i];
        const auto& want = host.interfaces[i];
        EXPECT_EQ(got.name, want.bsdName);
        EXPECT_EQ(got.adapter, want.displayName);
        EXPECT_EQ(got.ip, want.ip.description());
        EXPECT_EQ(got.ipv4(), want.ip);
        EXPECT_EQ(got.prefix, want.prefix);
        EXPECT_EQ(got.mac, want.mac);
        EXPECT_EQ(got.up, want.up);
        EXPECT_EQ(got.kind, want.kind == ProbeHostInfo::Interface::Kind::wifi       ? Iface::Kind::wifi
                            : want.kind == ProbeHostInfo::Interface::Kind::ethernet ? Iface::Kind::ethernet
                                                                                    : Iface::Kind::other);
        ASSERT_EQ(got.linkMbps.has_value(), want.linkMbps.has_value());
        if (want.linkMbps) EXPECT_NEAR(*got.linkMbps, *want.linkMbps, 0.05);  // written with one decimal
    }
    // Encoded back with the same keys, it decodes to the same value.
    EXPECT_EQ(nlohmann::json(probe).get<Probe>(), probe);
}
