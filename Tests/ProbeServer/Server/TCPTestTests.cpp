#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Server/ThroughputWindow.hpp"
#include "ProbeTestClient.hpp"
#include "ServerFixture.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

namespace {

// Reads a download connection until the probe closes it.
std::uint64_t sink(DataClient& connection) {
    std::uint64_t total = 0;
    std::vector<std::uint8_t> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::recv(connection.fd(), buffer.data(), buffer.size(), 0);
        if (n <= 0) return total;
        total += static_cast<std::uint64_t>(n);
    }
}

// Sends on an upload connection until the probe shuts its side (EOF) or the send fails.
std::uint64_t source(DataClient& connection) {
    std::uint64_t total = 0;
    std::vector<std::uint8_t> buffer(64 * 1024, 0x5A);
    for (;;) {
        pollfd p{connection.fd(), POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 1000) <= 0) return total;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) return total;
        const ssize_t n = ::send(connection.fd(), buffer.data(), buffer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return total;
        total += static_cast<std::uint64_t>(n);
    }
}

struct Transfer {
    std::vector<std::unique_ptr<DataClient>> connections;
    std::vector<std::thread> threads;
    std::vector<std::uint64_t> bytes;

    Transfer(std::uint16_t port, const SessionToken& token, const std::string& direction, int streams) {
        std::vector<DataDirection> directions;
        if (direction != "upload") directions.push_back(DataDirection::download);
        if (direction != "download") directions.push_back(DataDirection::upload);
        bytes.resize(directions.size() * static_cast<std::size_t>(streams));
        std::size_t i = 0;
        for (DataDirection d : directions)
            for (int s = 0; s < streams; ++s, ++i)
                connections.push_back(std::make_unique<DataClient>(port, token, d, static_cast<std::uint16_t>(s)));
        i = 0;
        for (DataDirection d : directions)
            for (int s = 0; s < streams; ++s, ++i) {
                DataClient* c = connections[i].get();
                std::uint64_t* out = &bytes[i];
                threads.emplace_back([c, out, d] { *out = d == DataDirection::download ? sink(*c) : source(*c); });
            }
    }
    ~Transfer() { join(); }
    void join() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

}  // namespace

class TCPTestTest : public ServerFixture {
protected:
    nlohmann::json tcp(const std::string& direction, int streams, double duration) {
        return {{"type", "tcp"}, {"direction", direction}, {"streams", streams}, {"duration", duration}};
    }
};

TEST_F(TCPTestTest, EachDirectionWithSeveralStreamsEndsWithResultAndRecord) {
    startServer();
    struct Case {
        std::string direction;
        ProbeTestKind kind;
        bool rx, tx;
    };
    int completed = 0;
    for (const Case& c :
         {Case{"download", ProbeTestKind::tcpDownload, false, true},
          Case{"upload", ProbeTestKind::tcpUpload, true, false}, Case{"bidir", ProbeTestKind::tcpBidir, true, true}}) {
        SCOPED_TRACE(c.direction);
        ControlClient client(port);
        auto token = client.hello("cliente " + c.direction);
        ASSERT_TRUE(token);
        client.send(tcp(c.direction, 2, 1));
        auto ready = client.read();
        ASSERT_TRUE(ready);
        EXPECT_EQ(*ready, nlohmann::json({{"type", "ready"}}));
        EXPECT_TRUE(eventually([&] {
            auto live = server->status().live;
            return live && live->kind == c.kind && live->stage == ProbeLiveTest::Stage::preparing;
        }));

        Transfer transfer(port, *token, c.direction, 2);
        EXPECT_TRUE(client.readType("started"));
        auto progress = client.readType("progress");
        ASSERT_TRUE(progress);
        EXPECT_GT((*progress)["t"].get<double>(), 0.0);
        auto result = client.readType("result");
        ASSERT_TRUE(result);
        transfer.join();

        const auto& streams = (*result)["streams"];
        ASSERT_EQ(streams.size(), c.direction == "bidir" ? 4u : 2u);
        std::uint64_t rx = 0, tx = 0, sent = 0, received = 0;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const bool upload = streams[i]["direction"] == 1;
            EXPECT_EQ(streams[i]["stream"], static_cast<int>(i % 2));
            rx += streams[i]["rxBytes"].get<std::uint64_t>();
            tx += streams[i]["txBytes"].get<std::uint64_t>();
            (upload ? sent : received) += transfer.bytes[i];
            if (!upload) {
                EXPECT_TRUE(streams[i].contains("rttMs"));
            }
        }
        EXPECT_EQ(rx, (*result)["rxBytes"].get<std::uint64_t>());
        EXPECT_EQ(tx, (*result)["txBytes"].get<std::uint64_t>());
        EXPECT_EQ(c.rx, rx > 0);
        EXPECT_EQ(c.tx, tx > 0);
        // What the probe counts as sent is what the client read.
        EXPECT_EQ(tx, received);
        EXPECT_LE(rx, sent);
        EXPECT_GE((*result)["seconds"].get<double>(), 0.9);
        EXPECT_FALSE(result->contains("stopped"));
        if (c.tx) {
            EXPECT_TRUE((*result).contains("rtt"));
        }

        ++completed;
        ASSERT_TRUE(eventually([&] { return server->status().testsCompleted == completed; }));
        const ProbeServerStatus status = server->status();
        EXPECT_FALSE(status.live.has_value());
        ASSERT_TRUE(status.last.has_value());
        EXPECT_EQ(status.last->kind, c.kind);
        EXPECT_EQ(status.last->peer, "127.0.0.1");
        EXPECT_EQ(status.last->client, "cliente " + c.direction);
        EXPECT_EQ(status.last->streams, 2);
        EXPECT_FALSE(status.last->stopped);
        EXPECT_EQ(status.last->rxBytes, rx);
    }
    EXPECT_TRUE(logContains("Teste download e upload iniciado por 127.0.0.1 (2 fluxos, "));
    EXPECT_TRUE(logContains("Teste upload com 127.0.0.1 concluído: upload "));
}

TEST_F(TCPTestTest, ASecondClientIsToldWhoIsBusyAndDisconnected) {
    startServer();
    ControlClient first(port);
    ASSERT_TRUE(first.hello());
    first.send(tcp("download", 1, 5));
    ASSERT_TRUE(first.readType("ready"));

    const std::string busyText =
        "O Kestrava Probe está ocupado com um teste download de 127.0.0.1. Tente de novo em instantes.";
    ControlClient second(port);
    second.send({{"type", "hello"}, {"protocol", 1}});
    auto busy = second.read();
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, nlohmann::json({{"type", "busy"}, {"message", busyText}}));
    EXPECT_TRUE(second.closedWithin(2s));

    ControlClient asking(port);
    asking.send({{"type", "info"}});
    auto info = asking.read();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["busy"], true);

    // A session that said hello before the test began is refused at its request.
    first.send({{"type", "stop"}});
    ASSERT_TRUE(first.readType("result"));
    ControlClient third(port);
    ASSERT_TRUE(third.hello());
    ControlClient fourth(port);
    ASSERT_TRUE(fourth.hello());
    third.send(tcp("upload", 1, 5));
    ASSERT_TRUE(third.readType("ready"));
    fourth.send(tcp("download", 1, 1));
    auto refused = fourth.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["type"], "busy");
    EXPECT_EQ((*refused)["message"],
              "O Kestrava Probe está ocupado com um teste upload de 127.0.0.1. Tente de novo em instantes.");
    EXPECT_TRUE(fourth.closedWithin(2s));
}

TEST_F(TCPTestTest, StopWhileWaitingGivesAnEmptyStoppedResultAndNoRecord) {
    startServer();
    ControlClient client(port);
    ASSERT_TRUE(client.hello());
    client.send(tcp("upload", 2, 5));
    ASSERT_TRUE(client.readType("ready"));
    client.send({{"type", "stop"}});
    auto result = client.readType("result");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, nlohmann::json::parse(
                           R"({"type":"result","seconds":0,"rxBytes":0,"txBytes":0,"streams":[],"stopped":true})"));
    EXPECT_TRUE(logContains("Teste TCP cancelado por 127.0.0.1 antes de começar"));
    EXPECT_TRUE(eventually([&] { return !server->status().live.has_value(); }));
    EXPECT_EQ(server->status().testsCompleted, 0);
    // The slot is free again: another test can begin.
    client.send(tcp("download", 1, 1));
    EXPECT_TRUE(client.readType("ready"));
}

TEST_F(TCPTestTest, StopDuringTheTransferEndsItEarlyAsStopped) {
    startServer();
    ControlClient client(port);
    auto token = client.hello();
    ASSERT_TRUE(token);
    client.send(tcp("download", 3, 30));
    ASSERT_TRUE(client.readType("ready"));
    Transfer transfer(port, *token, "download", 3);
    ASSERT_TRUE(client.readType("started"));
    ASSERT_TRUE(client.readType("progress"));
    const auto stopAt = std::chrono::steady_clock::now();
    client.send({{"type", "stop"}});
    EXPECT_TRUE(eventually([&] {
        auto live = server->status().live;
        return !live || live->stage == ProbeLiveTest::Stage::finishing;
    }));
    client.send({{"type", "stop"}});  // a second stop changes nothing
    auto result = client.readType("result");
    ASSERT_TRUE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s);
    EXPECT_EQ((*result)["stopped"], true);
    EXPECT_LT((*result)["seconds"].get<double>(), 10.0);
    transfer.join();
    ASSERT_TRUE(eventually([&] { return server->status().testsCompleted == 1; }));
    EXPECT_TRUE(server->status().last->stopped);
    EXPECT_TRUE(logContains("Teste download com 127.0.0.1 interrompido pelo app"));
}

// A stream blocked by a slow reader still sees the stop within its send
// time-out, although the probe hands the kernel several MiB per call: it ends
// by itself, well before the probe would shut its socket down 2 s later.
TEST_F(TCPTestTest, ASlowReadersStreamEndsByItselfSoonAfterTheStop) {
    startServer();
    ControlClient client(port);
    auto token = client.hello();
    ASSERT_TRUE(token);
    client.send(tcp("download", 1, 30));
    ASSERT_TRUE(client.readType("ready"));
    DataClient connection(port, *token, DataDirection::download, 0);
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        std::vector<std::uint8_t> buffer(16 * 1024);
        while (reading) {  // about 1.6 MB/s
            if (::recv(connection.fd(), buffer.data(), buffer.size(), 0) <= 0) return;
            std::this_thread::sleep_for(10ms);
        }
    });
    ASSERT_TRUE(client.readType("started"));
    std::optional<nlohmann::json> progress;
    do {
        progress = client.readType("progress");
        ASSERT_TRUE(progress);
    } while ((*progress)["t"].get<double>() < 1.0);
    const double stoppedAt = (*progress)["t"].get<double>();
    client.send({{"type", "stop"}});
    auto result = client.readType("result");
    reading = false;
    reader.join();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["stopped"], true);
    // The stream's end: a send time-out after the stop, not the forced end 2 s after it.
    EXPECT_LT((*result)["seconds"].get<double>(), stoppedAt + 1.2);
}

TEST_F(TCPTestTest, MissingDataConnectionsTimeOut) {
    auto c = configuration();
    c.timeouts.dataConnections = 1;
    startServer(c);
    ControlClient client(port);
    auto token = client.hello();
    ASSERT_TRUE(token);
    client.send(tcp("bidir", 2, 5));
    ASSERT_TRUE(client.readType("ready"));
    DataClient a(port, *token, DataDirection::download, 0);
    DataClient b(port, *token, DataDirection::download, 1);
    DataClient c0(port, *token, DataDirection::upload, 0);
    auto error = client.readType("error", 3s);
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["code"], "timeout");
    EXPECT_EQ((*error)["message"], "Só 3 de 4 conexões de dados chegaram em 1 s.");
    EXPECT_TRUE(a.closedWithin(1s));
    EXPECT_TRUE(c0.closedWithin(1s));
    EXPECT_TRUE(eventually([&] { return !server->status().live.has_value(); }));
    EXPECT_EQ(server->status().testsCompleted, 0);
}

TEST_F(TCPTestTest, DataConnectionsThatDoNotFitAreClosedAndTheTestKeepsWaiting) {
    startServer();
    ControlClient client(port);
    auto token = client.hello();
    ASSERT_TRUE(token);

    // No test waits yet.
    DataClient early(port, *token, DataDirection::download, 0);
    EXPECT_TRUE(early.closedWithin(2s));
    EXPECT_TRUE(logContains("Conexão de dados de 127.0.0.1 sem teste correspondente: fechada"));

    client.send(tcp("download", 2, 1));
    ASSERT_TRUE(client.readType("ready"));
    DataClient wrongToken(port, SessionToken{token->high ^ 1, token->low}, DataDirection::download, 0);
    EXPECT_TRUE(wrongToken.closedWithin(2s));
    DataClient stream2(port, *token, DataDirection::download, 2);
    EXPECT_TRUE(stream2.closedWithin(2s));
    EXPECT_TRUE(logContains("Conexão de dados de 127.0.0.1 com sentido ou fluxo inesperado: fechada"));
    DataClient upload(port, *token, DataDirection::upload, 0);
    EXPECT_TRUE(upload.closedWithin(2s));
    // Two connections for one slot: whichever reaches the session second is
    // closed (they may come through different reactors), the other stays.
    DataClient first(port, *token, DataDirection::download, 0);
    DataClient repeated(port, *token, DataDirection::download, 0);
    int closed = 0;
    for (int i = 0; i < 40 && closed == 0; ++i) {
        if (first.closedWithin(25ms)) ++closed;
        if (repeated.closedWithin(25ms)) ++closed;
    }
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(logContains("Conexão de dados de 127.0.0.1 repetida (fluxo 0): fechada"));

    DataClient second(port, *token, DataDirection::download, 1);
    EXPECT_TRUE(client.readType("started"));
    EXPECT_TRUE(client.readType("result"));
}

// A download stream is the payload block repeated from its first byte, past
// the end of any larger unit the probe hands the kernel at once.
TEST_F(TCPTestTest, DownloadStreamsAreThePayloadBlockRepeated) {
    startServer();
    const std::vector<std::uint8_t> block = ServerCore::makeBlock();
    ControlClient client(port);
    auto token = client.hello();
    ASSERT_TRUE(token);
    client.send(tcp("download", 2, 1));
    ASSERT_TRUE(client.readType("ready"));
    std::vector<std::unique_ptr<DataClient>> connections;
    for (std::uint16_t s = 0; s < 2; ++s)
        connections.push_back(std::make_unique<DataClient>(port, *token, DataDirection::download, s));
    struct Check {
        std::uint64_t bytes = 0;
        std::optional<std::uint64_t> firstWrong;
    };
    std::vector<Check> checks(connections.size());
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < connections.size(); ++i)
        readers.emplace_back([&, i] {
            // Odd sizes, so that reads straddle the block's end.
            std::vector<std::uint8_t> buffer(100'003);
            Check& check = checks[i];
            for (;;) {
                const ssize_t n = ::recv(connections[i]->fd(), buffer.data(), buffer.size(), 0);
                if (n <= 0) return;
                for (std::size_t k = 0; k < static_cast<std::size_t>(n) && !check.firstWrong;) {
                    const std::size_t at = (check.bytes + k) % block.size();
                    const std::size_t run = std::min(static_cast<std::size_t>(n) - k, block.size() - at);
                    if (std::memcmp(buffer.data() + k, block.data() + at, run) != 0) check.firstWrong = check.bytes + k;
                    k += run;
                }
                check.bytes += static_cast<std::uint64_t>(n);
            }
        });
    auto result = client.readType("result");
    for (auto& reader : readers) reader.join();
    ASSERT_TRUE(result);
    std::uint64_t received = 0;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(checks[i].firstWrong) << "wrong bytes in the run from " << checks[i].firstWrong.value_or(0);
        // Well past a few MiB on loopback in a second.
        EXPECT_GT(checks[i].bytes, 8u * 1024 * 1024);
        received += checks[i].bytes;
    }
    EXPECT_EQ((*result)["txBytes"].get<std::uint64_t>(), received);
}

TEST_F(TCPTestTest, AClientThatDisconnectsMidTestLeavesAStoppedRecord) {
    startServer();
    auto client = std::make_unique<ControlClient>(port);
    auto token = client->hello();
    ASSERT_TRUE(token);
    client->send(tcp("download", 1, 30));
    ASSERT_TRUE(client->readType("ready"));
    Transfer transfer(port, *token, "download", 1);
    ASSERT_TRUE(client->readType("started"));
    ASSERT_TRUE(client->readType("progress"));
    client.reset();
    ASSERT_TRUE(eventually([&] { return server->status().testsCompleted == 1; }, 5s));
    const ProbeServerStatus status = server->status();
    ASSERT_TRUE(status.last);
    EXPECT_TRUE(status.last->stopped);
    EXPECT_GT(status.last->txBytes, 0u);
    EXPECT_GT(status.last->seconds, 0.0);
    EXPECT_FALSE(status.live.has_value());
    transfer.join();
    EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: o app desconectou (download "));
}

// The probe stopping mid-test is the probe's doing, not the client's, even
// though the session ends the same way.
TEST_F(TCPTestTest, AServerStopMidTestIsRecordedAsTheProbesStop) {
    const struct {
        const char* direction;
        ProbeTestKind kind;
        const char* summary;
    } cases[] = {{"download", ProbeTestKind::tcpDownload, "download "},
                 {"upload", ProbeTestKind::tcpUpload, "upload "},
                 {"bidir", ProbeTestKind::tcpBidir, "↓ "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        startServer();
        ControlClient client(port);
        auto token = client.hello();
        ASSERT_TRUE(token);
        client.send(tcp(c.direction, 1, 30));
        ASSERT_TRUE(client.readType("ready"));
        Transfer transfer(port, *token, c.direction, 1);
        ASSERT_TRUE(client.readType("started"));
        ASSERT_TRUE(client.readType("progress"));
        server->stop();
        transfer.join();
        const ProbeServerStatus status = server->status();
        ASSERT_TRUE(status.last);
        EXPECT_EQ(status.last->kind, c.kind);
        EXPECT_TRUE(status.last->stopped);
        EXPECT_GT(status.last->seconds, 0.0);
        EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: parado no Probe (" + std::string(c.summary)));
        EXPECT_FALSE(logContains("o app desconectou", 0ms));
        server.reset();
    }
}

TEST(ThroughputWindow, KeepsTwoSamplesAndMeasuresOverTheWindow) {
    ThroughputWindow window;
    const UptimeInstant t0{};
    EXPECT_EQ(window.add(t0, 0, 0), std::make_pair(0.0, 0.0));
    const auto half = window.add(t0 + 500ms, 1'000'000, 0);
    EXPECT_DOUBLE_EQ(half.first, 16.0);
    EXPECT_EQ(window.samples.size(), 2u);
    const auto later = window.add(t0 + 1600ms, 2'100'000, 550'000);
    // The sample at 0 s went; the one at 0.5 s stays although 1.1 s old.
    ASSERT_EQ(window.samples.size(), 2u);
    EXPECT_EQ(window.samples.front().at, t0 + 500ms);
    EXPECT_DOUBLE_EQ(later.first, 1'100'000.0 * 8 / 1.1 / 1e6);
    EXPECT_DOUBLE_EQ(later.second, 4.0);
}
