#include <gtest/gtest.h>

#include <thread>

#include "ProbeServer/Engine/Reactor/ReactorLoop.hpp"
#include "ProbeTestClient.hpp"
#include "ServerFixture.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

using ReactorTest = ServerFixture;

TEST_F(ReactorTest, APreambleThatDoesNotArriveInTimeIsClosed) {
    auto c = configuration();
    c.timeouts.preamble = 0.4;
    startServer(c);
    RawConnection silent(port);
    RawConnection partial(port);
    partial.write("KVTP/1", 6);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.closedWithin(3s));
    EXPECT_TRUE(partial.closedWithin(1s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_TRUE(logContains("Preâmbulo de 127.0.0.1 não chegou em 0,4 s: conexão fechada"));
}

TEST_F(ReactorTest, APreambleSentByteByByteIsAccepted) {
    startServer();
    RawConnection connection(port);
    const std::string opening = "KVTP/1\r\nC";
    for (char byte : opening) {
        connection.write(&byte, 1);
        std::this_thread::sleep_for(20ms);
    }
    const std::string info = R"({"type":"info"})";
    const std::uint8_t header[4] = {0, 0, 0, static_cast<std::uint8_t>(info.size())};
    connection.write(header, 4);
    connection.write(info);
    auto reply = connection.readExactly(4, 3s);
    ASSERT_TRUE(reply);
}

TEST_F(ReactorTest, AWrongByteClosesAtOnceWithoutReply) {
    startServer();
    {
        // The fourth byte differs: closed before the rest is sent.
        RawConnection connection(port);
        connection.write("KVTQ", 4);
        EXPECT_TRUE(connection.closedWithin(2s));
    }
    {
        RawConnection connection(port);
        connection.write("KVTP/1\r\nX", 9);
        EXPECT_TRUE(connection.closedWithin(2s));
    }
    {
        RawConnection connection(port);
        connection.write("KVTP/2\r\nC", 9);
        EXPECT_TRUE(connection.closedWithin(2s));
    }
    EXPECT_TRUE(logContains("Preâmbulo inválido de 127.0.0.1: conexão fechada"));
    // The server still serves.
    ControlClient client(port);
    client.send({{"type", "info"}});
    EXPECT_TRUE(client.readType("info"));
}

TEST_F(ReactorTest, AControlFrameSentWithThePreambleStaysForTheSession) {
    startServer();
    RawConnection connection(port);
    std::string bytes = "KVTP/1\r\nC";
    const std::string info = R"({"type":"info"})";
    bytes += std::string{'\0', '\0', '\0', static_cast<char>(info.size())} + info;
    connection.write(bytes);
    auto header = connection.readExactly(4, 3s);
    ASSERT_TRUE(header);
    const std::size_t length = (std::size_t{(*header)[0]} << 24) | (std::size_t{(*header)[1]} << 16) |
                               (std::size_t{(*header)[2]} << 8) | (*header)[3];
    auto body = connection.readExactly(length, 3s);
    ASSERT_TRUE(body);
    EXPECT_EQ(nlohmann::json::parse(body->begin(), body->end())["type"], "info");
}

TEST_F(ReactorTest, LoadConnectionsAreRefusedWithoutALoadRun) {
    startServer();
    RawConnection connection(port);
    std::vector<std::uint8_t> bytes(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
    bytes.push_back('L');
    bytes.resize(29, 0x11);
    connection.write(bytes);
    auto reply = connection.readExactly(2, 3s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (std::vector<std::uint8_t>{'N', 1}));
    EXPECT_TRUE(connection.closedWithin(2s));
}

TEST_F(ReactorTest, AnInvalidDataHelloIsClosedSilently) {
    startServer();
    RawConnection connection(port);
    std::vector<std::uint8_t> bytes(KVTPServer::preamble.begin(), KVTPServer::preamble.end());
    bytes.push_back('D');
    bytes.resize(9 + 19, 0);
    bytes[9 + 16] = 2;  // no such direction
    connection.write(bytes);
    EXPECT_TRUE(connection.closedWithin(2s));
}

TEST_F(ReactorTest, ManyConnectionsAtOnceAreAllServedAndCountedOut) {
    startServer();
    std::vector<std::unique_ptr<ControlClient>> clients;
    // From ten addresses: one address alone may hold only its own share of sessions.
    for (int i = 0; i < 300; ++i) clients.push_back(std::make_unique<ControlClient>(port, loopbackSource(i % 10)));
    for (auto& client : clients) client->send({{"type", "info"}});
    int answered = 0;
    for (auto& client : clients)
        if (client->readType("info", 15s)) ++answered;
    EXPECT_EQ(answered, 300);
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 300; }, 15s));
    clients.clear();
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 0; }, 15s));
}

TEST_F(ReactorTest, PastTheLimitOfPendingPreamblesNewConnectionsAreClosedAtOnce) {
    startServer();
    std::vector<std::unique_ptr<RawConnection>> waiting;
    // From sixteen addresses, none of them past its own share.
    for (int i = 0; i < 1024; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(port, loopbackSource(i % 16)));
        ASSERT_TRUE(waiting.back()->connected()) << i;
    }
    // Give the accept loop time to hand all of them over.
    std::this_thread::sleep_for(300ms);
    // One more from an address at its share is closed at once…
    RawConnection refused(port, loopbackSource(0));
    EXPECT_TRUE(refused.closedWithin(2s));
    EXPECT_TRUE(logContains("Conexão de " + IPv4Address(loopbackSource(0)).description() +
                            " recusada: muitas conexões pendentes deste endereço"));
    EXPECT_FALSE(waiting.front()->closedWithin(50ms));
    // …while one from another address takes the place of the oldest.
    RawConnection newcomer(port);
    EXPECT_TRUE(waiting.front()->closedWithin(5s));
    EXPECT_FALSE(newcomer.closedWithin(50ms));
    EXPECT_FALSE(waiting[1]->closedWithin(50ms));
    // Once they leave the preamble stage, connections are taken again.
    waiting.clear();
    ASSERT_TRUE(eventually(
        [&] {
            ControlClient client(port);
            client.send({{"type", "info"}});
            return client.readType("info", 1s).has_value();
        },
        5s));
}

TEST(ReactorLoopTag, CarriesTheDescriptorAndTheLowBitsOfTheIdentifier) {
    const std::uint64_t tag = ReactorLoop::tag(17, 0x1'0000'0005ull);
    EXPECT_EQ(ReactorLoop::tagDescriptor(tag), 17);
    EXPECT_TRUE(ReactorLoop::tagMatches(tag, 0x1'0000'0005ull));
    EXPECT_FALSE(ReactorLoop::tagMatches(tag, 6));
}
