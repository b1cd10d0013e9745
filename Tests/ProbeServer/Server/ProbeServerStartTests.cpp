#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "ProbeServer/Server/LoadCapacity.hpp"
#include "ServerFixture.hpp"
#include "StuckUDPCall.hpp"
#include "Support/FreePort.hpp"

using namespace kestrava;
using namespace kestrava::testing;

namespace {

ProbeTestRecord record(int n) {
    ProbeTestRecord r;
    r.peer = "192.168.0." + std::to_string(n);
    r.seconds = n;
    return r;
}

}  // namespace

using ProbeServerStart = ServerFixture;

TEST_F(ProbeServerStart, PortZeroBindsTcpAndUdpOnOnePortAndPublishesIt) {
    startServer();
    ASSERT_TRUE(server->isRunning());
    EXPECT_NE(port, 0);
    const ProbeServerStatus status = server->status();
    EXPECT_TRUE(status.isListening);
    EXPECT_EQ(status.port, port);
    // Both transports hold the port: binding either again fails.
    EXPECT_EQ(boundSocket(SOCK_STREAM, port), -1);
    EXPECT_EQ(boundSocket(SOCK_DGRAM, port), -1);
    EXPECT_TRUE(logContains("Kestrava Probe 9.9.9 ouvindo em TCP e UDP 127.0.0.1:" + std::to_string(port)));
}

TEST_F(ProbeServerStart, StartingARunningServerChangesNothing) {
    startServer();
    auto updates = server->statusUpdates();
    ASSERT_TRUE(updates->next(std::chrono::milliseconds(500)));
    server->start();
    EXPECT_EQ(server->port(), port);
    EXPECT_FALSE(updates->next(std::chrono::milliseconds(200)).has_value());
}

TEST_F(ProbeServerStart, TcpPortInUseFailsWithThePortAndLeavesNothingOpen) {
    const int taken = boundSocket(SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    const std::uint16_t busyPort = localPort(taken);
    auto c = configuration();
    c.port = busyPort;
    ProbeServer probe(c, logger);
    try {
        probe.start();
        FAIL() << "started on a taken port";
    } catch (const ProbeServer::StartError& error) {
        EXPECT_EQ(error, ProbeServer::StartError::portInUse(busyPort, "TCP"));
        EXPECT_EQ(std::string(error.what()),
                  "A porta TCP " + std::to_string(busyPort) +
                      " já está em uso por outro programa (outra cópia do Kestrava Probe, o Probe em modo console ou "
                      "outro servidor).");
    }
    EXPECT_FALSE(probe.isRunning());
    EXPECT_FALSE(probe.status().isListening);
    // The UDP side was never taken.
    const int udp = boundSocket(SOCK_DGRAM, busyPort);
    EXPECT_GE(udp, 0);
    ::close(udp);
    ::close(taken);
}

TEST_F(ProbeServerStart, UdpPortInUseClosesTheTcpSocket) {
    const int taken = udpSocketWithTCPFree();
    ASSERT_GE(taken, 0);
    const std::uint16_t busyPort = localPort(taken);
    ASSERT_NE(busyPort, 0);
    auto c = configuration();
    c.port = busyPort;
    ProbeServer probe(c, logger);
    EXPECT_THROW(
        {
            try {
                probe.start();
            } catch (const ProbeServer::StartError& error) {
                EXPECT_EQ(error.kind(), ProbeServer::StartError::Kind::portInUse);
                EXPECT_EQ(error.transport(), "UDP");
                throw;
            }
        },
        ProbeServer::StartError);
    const int tcp = boundSocket(SOCK_STREAM, busyPort);
    EXPECT_GE(tcp, 0);
    ::close(tcp);
    ::close(taken);
}

TEST_F(ProbeServerStart, StopPublishesAStoppedStatusAndKeepsRecordsAndCanStartAgain) {
    startServer();
    std::vector<ProbeTestRecord> records;
    for (int i = 1; i <= 3; ++i) records.push_back(record(i));
    server->restoreRecentTests(records);
    server->stop();
    const ProbeServerStatus status = server->status();
    EXPECT_FALSE(status.isListening);
    EXPECT_FALSE(status.live.has_value());
    EXPECT_FALSE(status.load.has_value());
    EXPECT_EQ(status.sessions, 0);
    EXPECT_EQ(status.recent.size(), 3u);
    EXPECT_FALSE(server->stopLoad());
    EXPECT_TRUE(logContains("Kestrava Probe parado"));

    server->start();
    EXPECT_TRUE(server->isRunning());
    EXPECT_TRUE(server->status().isListening);
}

// A stop that a UDP call outlives keeps that socket, and says so with its
// port; a start meanwhile says the previous run still holds the port, not
// another program; once the call has left, a start opens the port again.
TEST_F(ProbeServerStart, ASocketAStuckCallKeepsBlocksTheRestartWithItsOwnReasonUntilTheCallLeaves) {
    const std::uint16_t fixed = freePort();
    ASSERT_NE(fixed, 0);
    auto stuck = std::make_shared<StuckUDPCall>();
    const StuckUDPCall::Release release{*stuck};
    auto c = configuration();
    c.port = fixed;
    c.timeouts.stopWait = 0.2;
    c.services.udpService = StuckUDPCall::service(stuck, c.services.udpService);
    startServer(c);
    ASSERT_TRUE(stuck->waitInside());

    server->stop();
    const std::string p = std::to_string(fixed);
    EXPECT_TRUE(logContains("[aviso] O socket UDP da porta " + p +
                            " fica aberto: uma chamada nele não terminou em 2 s, e até ela terminar o Probe não "
                            "consegue abrir essa porta de novo"));
    // Only the UDP socket: the listener had no call left and was closed.
    EXPECT_EQ(logText().find("O socket TCP de escuta"), std::string::npos);
    EXPECT_FALSE(server->status().isListening);

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt == 0 ? "right after the stop" : "again, the call still inside");
        try {
            server->start();
            FAIL() << "started while the previous run keeps the UDP socket";
        } catch (const ProbeServer::StartError& error) {
            EXPECT_EQ(error.kind(), ProbeServer::StartError::Kind::portInUse);
            EXPECT_EQ(error.transport(), "UDP");
            EXPECT_EQ(error.port(), fixed);
            EXPECT_TRUE(error.heldByPreviousRun());
            EXPECT_EQ(std::string(error.what()),
                      "A porta UDP " + p +
                          " ainda está presa pelo socket da execução anterior do Kestrava Probe (uma thread do "
                          "servidor parado ainda não terminou). Tente de novo em instantes.");
        }
        EXPECT_FALSE(server->isRunning());
    }

    stuck->letGo();
    ASSERT_TRUE(stuck->waitLeft());
    ASSERT_NO_THROW(server->start());
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(server->port(), fixed);
    EXPECT_TRUE(server->status().isListening);
    EXPECT_EQ(boundSocket(SOCK_DGRAM, fixed), -1) << "the new run holds the UDP port";
}

TEST_F(ProbeServerStart, RestoreKeepsTheLastEightOnceOnly) {
    ProbeServer probe(configuration(), logger);
    std::vector<ProbeTestRecord> records;
    for (int i = 1; i <= 12; ++i) records.push_back(record(i));
    probe.restoreRecentTests(records);
    ProbeServerStatus status = probe.status();
    ASSERT_EQ(status.recent.size(), 8u);
    EXPECT_EQ(status.recent.front().peer, "192.168.0.5");
    ASSERT_TRUE(status.last.has_value());
    EXPECT_EQ(status.last->peer, "192.168.0.12");

    probe.restoreRecentTests({record(40)});
    status = probe.status();
    EXPECT_EQ(status.recent.size(), 8u);
    EXPECT_EQ(status.last->peer, "192.168.0.12");
    // The initial status names the default port whatever was configured.
    EXPECT_EQ(status.port, 47474);
}

TEST_F(ProbeServerStart, WithoutLoadServiceTheHostDescriptionOffersNoLoad) {
    auto c = configuration();
    c.services = ServerServices{};
    startServer(c);
    const ProbeHostInfo info = server->hostInfo(true);
    EXPECT_FALSE(info.load.has_value());
    EXPECT_FALSE(info.peer);
    EXPECT_EQ(info.version, "9.9.9");
}

TEST(LoadCapacity, ReadsSystemValuesAndRaisesTheLimit) {
    const auto somaxconn = LoadCapacity::sysctlInt("kern.ipc.somaxconn");
    ASSERT_TRUE(somaxconn.has_value());
    EXPECT_GE(*somaxconn, 1);
    EXPECT_FALSE(LoadCapacity::sysctlInt("no.such.value").has_value());
    EXPECT_FALSE(LoadCapacity::sysctlInt("../../etc/passwd").has_value());
    EXPECT_GE(LoadCapacity::raiseDescriptorLimit(), 1);
}
