// The UDP service and the UDP tests of a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <thread>

#include "ProbeServer/Protocol/UDPTestPacket.hpp"
#include "ProbeServer/Server/ProbeTestClient.hpp"
#include "ProbeServer/Server/ServerFixture.hpp"
#include "ProbeServer/Server/Standard/StandardServices.hpp"
#include "UDPTestSupport.hpp"

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using testing::bytesOf;
using testing::ControlClient;
using testing::Datagram;
using testing::UDPClient;

const IPv4Address loopback(127, 0, 0, 1);

class UDPServerTest : public testing::ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        startServer(testing::udpOnly(configuration()));
    }

    // The next datagram, or nothing within the time.
    std::optional<testing::Received> ask(const UDPClient& client, const Datagram& datagram,
                                         std::chrono::milliseconds wait = 1000ms) {
        EXPECT_TRUE(client.sendTo(datagram, loopback, port));
        return client.receive(wait);
    }

    static nlohmann::json udpRequest(const std::string& direction, double rate, int size, double duration) {
        return {{"type", "udp"},
                {"direction", direction},
                {"rateMbps", rate},
                {"packetSize", size},
                {"duration", duration}};
    }

    // Registers the client's UDP socket for the session and waits for the confirmation.
    void registerFrom(const UDPClient& client, const SessionToken& token) {
        const auto confirmation = ask(client, testing::registration(token));
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->bytes, testing::registration(token));
    }
};

TEST_F(UDPServerTest, EchoReturns16To1472BytesExactlyAndIgnoresOtherSizes) {
    UDPClient client;
    for (std::size_t size : {16u, 17u, 100u, 1471u, 1472u}) {
        Datagram echo = bytesOf("KVQE");
        for (std::size_t i = 4; i < size; ++i) echo.push_back(static_cast<std::uint8_t>(i * 31 + size));
        const auto reply = ask(client, echo);
        ASSERT_TRUE(reply) << size;
        EXPECT_EQ(reply->bytes, echo) << size;
        EXPECT_EQ(reply->source(), loopback);
    }
    for (std::size_t size : {15u, 1473u, 3u}) {
        Datagram echo = bytesOf("KVQE");
        echo.resize(size, 1);
        EXPECT_FALSE(ask(client, echo, 200ms)) << size;
    }
    EXPECT_TRUE(eventually([&] { return server->status().echoesAnswered == 5; }, 3000ms));
}

TEST_F(UDPServerTest, EchoesBeyond1000ASecondFromOneSourceAreDropped) {
    UDPClient client;
    Datagram echo = bytesOf("KVQE");
    echo.resize(32, 0);
    std::atomic<bool> sending{true};
    std::size_t answered = 0;
    std::thread receiver([&] {
        for (;;) {
            if (client.receive(sending ? 10ms : 200ms))
                ++answered;
            else if (!sending)
                return;
        }
    });
    // 2,000 echoes over about 200 ms: the burst of 1,000 and about 200 more.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(client.sendTo(echo, loopback, port));
        std::this_thread::sleep_until(started + std::chrono::microseconds(100 * (i + 1)));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sending = false;
    receiver.join();
    RecordProperty("answered", static_cast<int>(answered));
    EXPECT_GE(answered, 1000u);
    EXPECT_LE(static_cast<double>(answered), 1000.0 + 1000.0 * took + 20.0) << answered << " in " << took << " s";
}

TEST_F(UDPServerTest, DiscoveryByUnicastAnswersWithTheProbesDescription) {
    UDPClient client;
    EXPECT_FALSE(ask(client, bytesOf("KVQD"), 200ms));
    EXPECT_FALSE(ask(client, Datagram{'K', 'V', 'Q', 'D', 0}, 200ms));
    const auto reply = ask(client, Datagram{'K', 'V', 'Q', 'D', 1});
    ASSERT_TRUE(reply);
    ASSERT_GT(reply->bytes.size(), 4u);
    EXPECT_EQ(std::string(reply->bytes.begin(), reply->bytes.begin() + 4), "KVQA");
    EXPECT_EQ(reply->source(), loopback);
    const auto body = nlohmann::ordered_json::parse(reply->bytes.begin() + 4, reply->bytes.end());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"name", "version", "os", "ip", "tcpPort", "busy", "protocol", "features"}));
    EXPECT_EQ(body["version"], "9.9.9");
    EXPECT_EQ(body["ip"], "127.0.0.1");  // the address the client wrote to
    EXPECT_EQ(body["tcpPort"], port);
    EXPECT_EQ(body["busy"], false);
    EXPECT_EQ(body["protocol"], 1);
    const auto features = body["features"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(features.begin(), features.end(), "echoMtu"), features.end());
    EXPECT_FALSE(body["name"].get<std::string>().empty());
    EXPECT_TRUE(eventually([&] { return server->status().discoveriesAnswered == 1; }, 3000ms));
}

TEST_F(UDPServerTest, DiscoveryFloodGetsTenAnswersThenFivePerSecond) {
    UDPClient client;
    const Datagram discovery{'K', 'V', 'Q', 'D', 1};
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(client.sendTo(discovery, loopback, port));
    const std::size_t burst = client.drain(300ms).size();
    EXPECT_GE(burst, 10u);
    EXPECT_LE(burst, 12u);

    std::this_thread::sleep_for(1000ms);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(client.sendTo(discovery, loopback, port));
    const std::size_t later = client.drain(300ms).size();
    EXPECT_GE(later, 4u);  // 5 per second regained (about 6.5 by now)
    EXPECT_LE(later, 8u);

    // Another source has its own allowance.
    UDPClient other;
    EXPECT_TRUE(ask(other, discovery));
}

TEST_F(UDPServerTest, RegistrationIsConfirmedOnlyForALiveSessionAndTheExactLength) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient client;
    Datagram tooLong = testing::registration(*token);
    tooLong.push_back(0);
    EXPECT_FALSE(ask(client, tooLong, 200ms));
    EXPECT_FALSE(ask(client, testing::registration(SessionToken{token->high, token->low + 1}), 200ms));
    registerFrom(client, *token);
}

TEST_F(UDPServerTest, UploadAt10MbpsLosesNothingAndIgnoresForeignPackets) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(control.send(udpRequest("upload", 10, 1250, 3)));
    const auto ready = control.readType("ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["udpPort"], port);
    EXPECT_TRUE(eventually([&] {
        const auto live = server->status().live;
        return live && live->kind == ProbeTestKind::udpUpload && live->stage == ProbeLiveTest::Stage::running;
    }));

    UDPClient client;
    // A packet one byte short and one of another session count for nothing.
    Datagram shortPacket = UDPTestPacket{*token, 0, 1}.bytes(32);
    shortPacket.pop_back();
    ASSERT_TRUE(client.sendTo(shortPacket, loopback, port));
    ASSERT_TRUE(client.sendTo(UDPTestPacket{SessionToken{1, 2}, 5, 1}.bytes(1250), loopback, port));

    const auto outcome = testing::sendUpload(client, loopback, port, *token, {UDPTestDirection::upload, 10, 1250, 3});
    ASSERT_EQ(outcome.sent, 3000);
    // The live test follows the upload every 250 ms.
    const auto live = server->status().live;
    ASSERT_TRUE(live);
    EXPECT_GE(live->packets.value_or(0), 2500);
    EXPECT_NEAR(live->rxMbps, 10.0, 2.0);
    EXPECT_EQ(live->rateMbps, 10.0);
    EXPECT_GT(live->elapsed, 2.4);
    ASSERT_TRUE(control.send({{"type", "udpDone"}, {"sent", outcome.sent}}));
    const auto result = control.readType("udpResult");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["direction"], "upload");
    EXPECT_EQ((*result)["sent"], 3000);
    EXPECT_EQ((*result)["received"], 3000);
    EXPECT_EQ((*result)["lost"], 0);
    EXPECT_EQ((*result)["duplicates"], 0);
    EXPECT_EQ((*result)["outOfOrder"], 0);
    EXPECT_NEAR((*result)["mbps"].get<double>(), 10.0, 0.5);
    EXPECT_FALSE(result->contains("stopped"));

    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    const ProbeTestRecord record = *server->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::udpUpload);
    EXPECT_EQ(record.udpSent, 3000);
    EXPECT_EQ(record.udpReceived, 3000);
    EXPECT_EQ(record.udpLost, 0);
    EXPECT_EQ(record.rxBytes, 3000u * 1250u);
    EXPECT_EQ(record.client, "teste");
    EXPECT_FALSE(record.stopped);
    EXPECT_FALSE(server->status().live);
    EXPECT_TRUE(logContains("Teste UDP upload com 127.0.0.1 concluído: "));
    EXPECT_TRUE(logContains("(recebidos 3000 de 3000, duplicados 0, fora de ordem 0)"));
}

TEST_F(UDPServerTest, DownloadAfterRegistrationDeliversTheSequenceAtTheAskedRate) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient client;
    registerFrom(client, *token);
    ASSERT_TRUE(control.send(udpRequest("download", 10, 1250, 2)));
    const auto ready = control.readType("ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["udpPort"], port);

    std::vector<testing::Received> packets;
    std::thread receiver([&] { packets = client.drain(1500ms); });
    const auto done = control.readType("udpDone", 10000ms);
    receiver.join();
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["sent"], 2000);
    EXPECT_FALSE(done->contains("stopped"));

    ASSERT_EQ(packets.size(), 2000u);
    std::uint64_t firstSent = 0, lastSent = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto packet = UDPTestPacket::parse(packets[i].bytes);
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->seq, i);
        EXPECT_EQ(packet->session, *token);
        EXPECT_EQ(packets[i].bytes.size(), 1250u);
        EXPECT_EQ(packets[i].source(), loopback);
        if (i == 0) firstSent = packet->sentNs;
        lastSent = packet->sentNs;
    }
    // 1,999 intervals of 1 ms between the first and the last packet, by the
    // probe's send times and by the arrivals here.
    const double sentSpan = static_cast<double>(lastSent - firstSent) / 1e9;
    const double arrivalSpan = std::chrono::duration<double>(packets.back().at - packets.front().at).count();
    const double expected = 1.999;
    EXPECT_NEAR(sentSpan, expected, expected * 0.05);
    EXPECT_NEAR(arrivalSpan, expected, expected * 0.05);
    EXPECT_NEAR(1999.0 * 1250 * 8 / arrivalSpan / 1e6, 10.0, 0.5);

    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    const ProbeTestRecord record = *server->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::udpDownload);
    EXPECT_EQ(record.udpSent, 2000);
    EXPECT_EQ(record.txBytes, 2'500'000u);
    EXPECT_NEAR(record.txMbps, 10.0, 1.0);
    EXPECT_TRUE(logContains("UDP download para 127.0.0.1:" + std::to_string(client.port())));
    EXPECT_TRUE(logContains("Teste UDP download com 127.0.0.1 concluído: "));
}

TEST_F(UDPServerTest, DownloadWithoutRegistrationTimesOutAfter5sWithTheAdvice) {
    ControlClient control(port);
    ASSERT_TRUE(control.hello());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send(udpRequest("download", 1, 1250, 1)));
    const auto error = control.read(8000ms);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["type"], "error");
    EXPECT_EQ((*error)["code"], "timeout");
    EXPECT_EQ((*error)["message"],
              "O registro UDP (KVQR) do app não chegou em 5 s: confira se o firewall deste computador libera UDP na "
              "porta do Probe.");
    EXPECT_GE(waited, 4.9);
    EXPECT_LE(waited, 6.5);
    EXPECT_TRUE(logContains("Teste UDP download de 127.0.0.1: o registro KVQR não chegou"));
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));  // released right after the error
    EXPECT_FALSE(server->status().last);                              // no record for a test that never began
    // The session goes on and can test again.
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 1)));
    EXPECT_TRUE(control.readType("ready"));
}

TEST_F(UDPServerTest, RegistrationFromAnotherAddressDoesNotRedirectTheStream) {
    ControlClient control(port);  // from 127.0.0.1
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient stranger(IPv4Address(127, 0, 0, 2));
    UDPClient client;
    EXPECT_FALSE(ask(stranger, testing::registration(*token), 300ms));
    EXPECT_TRUE(logContains("Registro UDP de 127.0.0.2 para a sessão de 127.0.0.1: ignorado"));

    ASSERT_TRUE(control.send(udpRequest("download", 1, 125, 1)));  // 1,000 packets
    EXPECT_FALSE(control.read(300ms));                             // waits for a registration of its own
    EXPECT_FALSE(ask(stranger, testing::registration(*token), 200ms));
    registerFrom(client, *token);
    ASSERT_TRUE(control.readType("ready"));
    const auto done = control.readType("udpDone", 5000ms);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["sent"], 1000);
    EXPECT_EQ(client.drain(300ms).size(), 1000u);
    EXPECT_TRUE(stranger.drain(100ms).empty());
}

TEST_F(UDPServerTest, StopWhileWaitingForTheRegistrationAnswersUdpDoneZero) {
    ControlClient control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(control.send(udpRequest("download", 5, 500, 3)));
    EXPECT_FALSE(control.read(200ms));
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    const auto done = control.read();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->dump(), R"({"sent":0,"stopped":true,"type":"udpDone"})");
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));
    EXPECT_FALSE(server->status().last);
}

TEST_F(UDPServerTest, StopDuringADownloadEndsItWithTheCountSent) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient client;
    registerFrom(client, *token);
    ASSERT_TRUE(control.send(udpRequest("download", 1, 1250, 10)));  // 100 packets a second
    ASSERT_TRUE(control.readType("ready"));
    // The live test follows the sender every 250 ms.
    EXPECT_TRUE(eventually(
        [&] {
            const auto live = server->status().live;
            return live && live->kind == ProbeTestKind::udpDownload && live->stage == ProbeLiveTest::Stage::running &&
                   live->packets.value_or(0) >= 20 && live->txMbps > 0.8 && live->txMbps < 1.2;
        },
        1500ms));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    const auto done = control.readType("udpDone", 3000ms);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["stopped"], true);
    const std::int64_t sent = (*done)["sent"];
    EXPECT_GE(sent, 30);
    EXPECT_LE(sent, 200);
    EXPECT_EQ(static_cast<std::int64_t>(client.drain(200ms).size()), sent);
    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    EXPECT_TRUE(server->status().last->stopped);
    EXPECT_EQ(server->status().last->udpSent, sent);
    EXPECT_TRUE(logContains("Teste UDP download com 127.0.0.1 interrompido pelo app: "));
}

TEST_F(UDPServerTest, StopDuringAnUploadCountsUpToTheHighestSequence) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
    ASSERT_TRUE(control.readType("ready"));
    UDPClient client;
    for (std::uint32_t seq = 0; seq < 100; ++seq) {
        if (seq % 10 == 3) continue;  // 10 lost on the way, the last one (99) arrives
        ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, seq, 1000 + seq}.bytes(100), loopback, port));
    }
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    const auto result = control.readType("udpResult");
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["sent"], 100);
    EXPECT_EQ((*result)["received"], 90);
    EXPECT_EQ((*result)["lost"], 10);
    EXPECT_EQ((*result)["stopped"], true);
    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    EXPECT_TRUE(server->status().last->stopped);
    EXPECT_EQ(server->status().last->udpLost, 10);
}

TEST_F(UDPServerTest, UploadEndsAfterUdpDoneOncePacketsStopOrAfterOneSecond) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
    ASSERT_TRUE(control.readType("ready"));
    UDPClient client;
    // Packets keep arriving every 50 ms after "udpDone": the result comes 1 s after it.
    std::atomic<bool> keepSending{true};
    std::thread trickle([&] {
        for (std::uint32_t seq = 0; keepSending; ++seq) {
            client.sendTo(UDPTestPacket{*token, seq, 1}.bytes(100), loopback, port);
            std::this_thread::sleep_for(50ms);
        }
    });
    std::this_thread::sleep_for(200ms);
    const auto doneAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send({{"type", "udpDone"}, {"sent", 100}}));
    const auto result = control.readType("udpResult", 3000ms);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - doneAt).count();
    keepSending = false;
    trickle.join();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["sent"], 100);
    EXPECT_GE(waited, 0.95);
    EXPECT_LE(waited, 1.5);

    // Quiet before "udpDone": the result comes at the next timer step.
    ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
    ASSERT_TRUE(control.readType("ready"));
    ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, 0, 1}.bytes(100), loopback, port));
    std::this_thread::sleep_for(200ms);
    const auto quietAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send({{"type", "udpDone"}, {"sent", 1}}));
    const auto quick = control.readType("udpResult", 3000ms);
    ASSERT_TRUE(quick);
    EXPECT_EQ((*quick)["received"], 1);
    EXPECT_LT(std::chrono::steady_clock::now() - quietAt, 300ms);
}

TEST_F(UDPServerTest, ClientThatDisconnectsMidUploadLeavesAStoppedRecord) {
    {
        ControlClient control(port);
        const auto token = control.hello();
        ASSERT_TRUE(token);
        ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
        ASSERT_TRUE(control.readType("ready"));
        UDPClient client;
        for (std::uint32_t seq = 0; seq < 50; ++seq)
            ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, seq, 1}.bytes(100), loopback, port));
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }, 3000ms));
    const ProbeTestRecord record = *server->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::udpUpload);
    EXPECT_TRUE(record.stopped);
    EXPECT_EQ(record.udpReceived, 50);
    EXPECT_EQ(record.udpSent, 50);
    EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: o app desconectou ("));
    EXPECT_FALSE(server->status().live);
}

TEST_F(UDPServerTest, AServerStopMidTestIsRecordedAsTheProbesStop) {
    {
        ControlClient control(port);
        const auto token = control.hello();
        ASSERT_TRUE(token);
        ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
        ASSERT_TRUE(control.readType("ready"));
        UDPClient client;
        for (std::uint32_t seq = 0; seq < 50; ++seq)
            ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, seq, 1}.bytes(100), loopback, port));
        ASSERT_TRUE(eventually([&] {
            const auto live = server->status().live;
            return live && live->packets.value_or(0) == 50;
        }));
        server->stop();
        const auto record = server->status().last;
        ASSERT_TRUE(record);
        EXPECT_EQ(record->kind, ProbeTestKind::udpUpload);
        EXPECT_TRUE(record->stopped);
        EXPECT_EQ(record->udpReceived, 50);
        EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: parado no Probe (UDP upload "));
    }
    startServer(testing::udpOnly(configuration()));
    {
        ControlClient control(port);
        const auto token = control.hello();
        ASSERT_TRUE(token);
        UDPClient client;
        registerFrom(client, *token);
        ASSERT_TRUE(control.send(udpRequest("download", 1, 1250, 10)));
        ASSERT_TRUE(control.readType("ready"));
        ASSERT_TRUE(eventually([&] {
            const auto live = server->status().live;
            return live && live->packets.value_or(0) >= 10;
        }));
        server->stop();
        const auto record = server->status().last;
        ASSERT_TRUE(record);
        EXPECT_EQ(record->kind, ProbeTestKind::udpDownload);
        EXPECT_TRUE(record->stopped);
        EXPECT_GE(record->udpSent.value_or(0), 10);
        EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: parado no Probe (UDP download "));
    }
    EXPECT_FALSE(logContains("o app desconectou", 0ms));
}

// A stop that does not wait for its threads still closes the UDP socket: the
// download's sender, asleep between two packets, must not wake up and send on
// the closed number once another socket holds it (its packet would leave from
// that socket's port), nor race the close, nor count the cut send as refused.
TEST_F(UDPServerTest, AStopThatOutrunsTheSenderLeavesItNoDescriptorToSendOn) {
    server->stop();
    auto c = testing::udpOnly(configuration());
    c.timeouts.stopWait = 0;
    startServer(c);
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient client;
    registerFrom(client, *token);
    // 0.1 Mbps of 1472-byte packets: one every 118 ms, asleep in between.
    ASSERT_TRUE(control.send(udpRequest("download", 0.1, 1472, 30)));
    ASSERT_TRUE(control.readType("ready"));
    ASSERT_TRUE(eventually([&] {
        const auto live = server->status().live;
        return live && live->packets.value_or(0) >= 2;
    }));
    server->stop();
    // New sockets take the lowest free numbers, the server's among them.
    std::vector<std::unique_ptr<UDPClient>> others;
    for (int i = 0; i < 32; ++i) others.push_back(std::make_unique<UDPClient>());
    for (const testing::Received& packet : client.drain(600ms))
        EXPECT_EQ(ntohs(packet.from.sin_port), port) << "a packet left through another socket";
    // A send the stop cut short is no refusal by the system's firewall.
    EXPECT_FALSE(logContains("o Linux recusou", 0ms));
}

TEST_F(UDPServerTest, AnUploadOfOnePacketEndedEitherWayCountsTheTimeSinceItsStart) {
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "the app disconnects" : "the app stops");
        const auto before = server->status().last;
        {
            ControlClient control(port);
            const auto token = control.hello();
            ASSERT_TRUE(token);
            ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
            ASSERT_TRUE(control.readType("ready"));
            UDPClient client;
            ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, 0, 1}.bytes(100), loopback, port));
            std::this_thread::sleep_for(300ms);
            if (!disconnect) {
                ASSERT_TRUE(control.send({{"type", "stop"}}));
                ASSERT_TRUE(control.readType("udpResult"));
            }
        }
        ASSERT_TRUE(eventually([&] { return server->status().last && server->status().last != before; }, 3000ms));
        const ProbeTestRecord record = *server->status().last;
        EXPECT_EQ(record.udpReceived, 1);
        EXPECT_TRUE(record.stopped);
        // One arrival spans no time: the record holds the time the test ran, not 0.
        EXPECT_GE(record.seconds, 0.25);
        EXPECT_LT(record.seconds, 5.0);
    }
}

TEST_F(UDPServerTest, LiveStatusFollowsBothDirectionsAndClearsAtTheEnd) {
    ControlClient control(port);
    const auto token = control.hello("bancada");
    ASSERT_TRUE(token);

    // Upload: running as soon as it is accepted, counting what arrives.
    ASSERT_TRUE(control.send(udpRequest("upload", 2, 100, 5)));
    ASSERT_TRUE(control.readType("ready"));
    std::optional<ProbeLiveTest> live = server->status().live;
    ASSERT_TRUE(live);
    EXPECT_EQ(live->kind, ProbeTestKind::udpUpload);
    EXPECT_EQ(live->peer, loopback);
    EXPECT_EQ(live->client, "bancada");
    EXPECT_EQ(live->stage, ProbeLiveTest::Stage::running);
    EXPECT_FALSE(live->streams);
    EXPECT_EQ(live->duration, 5.0);
    EXPECT_EQ(live->rateMbps, 2.0);
    EXPECT_FALSE(live->cpu);
    EXPECT_EQ(live->txMbps, 0.0);
    UDPClient client;
    for (std::uint32_t seq = 0; seq < 30; ++seq)
        ASSERT_TRUE(client.sendTo(UDPTestPacket{*token, seq, 1}.bytes(100), loopback, port));
    ASSERT_TRUE(eventually([&] {
        const auto now = server->status().live;
        return now && now->packets == 30 && now->elapsed > 0 && now->elapsed <= 5.0;
    }));
    EXPECT_TRUE(logContains("Teste UDP upload iniciado por 127.0.0.1 ("));
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    ASSERT_TRUE(control.readType("udpResult"));
    // The slot is released right after the reply.
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));

    // Download: preparing while the registration is awaited, running once the sender starts.
    ASSERT_TRUE(control.send(udpRequest("download", 1, 1000, 3)));
    ASSERT_TRUE(eventually([&] {
        const auto now = server->status().live;
        return now && now->kind == ProbeTestKind::udpDownload && now->stage == ProbeLiveTest::Stage::preparing;
    }));
    EXPECT_EQ(server->status().live->rateMbps, 1.0);
    registerFrom(client, *token);
    ASSERT_TRUE(control.readType("ready"));
    ASSERT_TRUE(eventually([&] {
        const auto now = server->status().live;
        return now && now->stage == ProbeLiveTest::Stage::running && now->packets.value_or(0) > 0 && now->txMbps > 0 &&
               now->rxMbps == 0;
    }));
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    const auto done = control.readType("udpDone");
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["stopped"], true);
    EXPECT_TRUE(eventually([&] { return !server->status().live && server->status().testsCompleted == 2; }));
}

TEST_F(UDPServerTest, AnnouncementSaysBusyWhileATestRuns) {
    ControlClient control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(control.send(udpRequest("upload", 1, 100, 5)));
    ASSERT_TRUE(control.readType("ready"));
    UDPClient client;
    const auto reply = ask(client, Datagram{'K', 'V', 'Q', 'D', 1});
    ASSERT_TRUE(reply);
    EXPECT_EQ(nlohmann::json::parse(reply->bytes.begin() + 4, reply->bytes.end())["busy"], true);
}

// The services a probe gets by default include the UDP side.
class UDPStandardServicesTest : public testing::ServerFixture {};

TEST_F(UDPStandardServicesTest, TheDefaultConfigurationReadsTheUDPPort) {
    const ServerServices standard = standardServices();
    EXPECT_TRUE(standard.udpService);
    EXPECT_TRUE(standard.sessionHandlers);
    startServer();
    UDPClient client;
    Datagram echo = bytesOf("KVQE");
    echo.resize(16, 0);
    ASSERT_TRUE(client.sendTo(echo, loopback, port));
    const auto reply = client.receive(1000ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, echo);

    // Beside the other tests' handlers, the registration and the sender's end still reach the UDP test.
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    ASSERT_TRUE(client.sendTo(testing::registration(*token), loopback, port));
    ASSERT_TRUE(client.receive(1000ms));
    ASSERT_TRUE(control.send(
        {{"type", "udp"}, {"direction", "download"}, {"rateMbps", 1}, {"packetSize", 125}, {"duration", 1}}));
    ASSERT_TRUE(control.readType("ready"));
    const auto done = control.readType("udpDone", 5000ms);
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["sent"], 1000);
    EXPECT_EQ(client.drain(300ms).size(), 1000u);
}

}  // namespace
}  // namespace kestrava
