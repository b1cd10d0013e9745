// The UDP service and the UDP tests of a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    std::chrono::steady_clock::time_point lastAnswer;
    std::thread receiver([&] {
        for (;;) {
            if (const auto reply = client.receive(sending ? 10ms : 200ms)) {
                ++answered;
                lastAnswer = reply->at;
            } else if (!sending) {
                return;
            }
        }
    });
    // 2,000 echoes over about 200 ms: the burst of 1,000 and about 200 more.
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(client.sendTo(echo, loopback, port));
        std::this_thread::sleep_until(started + std::chrono::microseconds(100 * (i + 1)));
    }
    sending = false;
    receiver.join();
    RecordProperty("answered", static_cast<int>(answered));
    EXPECT_GE(answered, 1000u);
    // Every answer was weighed before it arrived here: the bucket cannot have
    // refilled for longer than from the first echo to the last answer.
    const double span = std::chrono::duration<double>(lastAnswer - started).count();
    EXPECT_LE(static_cast<double>(answered), 1000.0 + 1000.0 * span + 1) << answered << " in " << span << " s";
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
    Datagram marker = bytesOf("KVQE");
    marker.resize(16, 7);
    using Clock = std::chrono::steady_clock;
    struct Flood {
        std::size_t answers = 0;
        Clock::time_point began, sent, weighed;
    };
    // Thirty requests at once, then an echo: the service reads it after them,
    // so its answer comes after the last of them was weighed.
    const auto flood = [&] {
        Flood f;
        f.began = Clock::now();
        for (int i = 0; i < 30; ++i) EXPECT_TRUE(client.sendTo(discovery, loopback, port));
        f.sent = Clock::now();
        EXPECT_TRUE(client.sendTo(marker, loopback, port));
        bool marked = false;
        while (const auto reply = client.receive(marked ? 300ms : 5000ms)) {
            if (reply->bytes == marker) {
                marked = true;
                f.weighed = reply->at;
            } else if (std::string(reply->bytes.begin(), reply->bytes.begin() + 4) == "KVQA") {
                ++f.answers;
            }
        }
        EXPECT_TRUE(marked) << "the echo after the requests was not answered";
        return f;
    };
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };

    // Ten at once, and at most the tokens regained while the thirty were read.
    const Flood first = flood();
    EXPECT_GE(first.answers, 10u);
    EXPECT_LE(static_cast<double>(first.answers), 10 + 5 * seconds(first.began, first.weighed));

    // 5 a second regained in between, at most 10: at least what the quiet
    // time between the two floods gives, at most what the widest gap gives.
    std::this_thread::sleep_for(1000ms);
    const Flood later = flood();
    const double quiet = seconds(first.weighed, later.began), widest = seconds(first.sent, later.weighed);
    EXPECT_GE(static_cast<double>(later.answers), std::min(10.0, std::floor(5 * quiet))) << quiet << " s";
    EXPECT_LE(static_cast<double>(later.answers),
              std::min(10.0, 1 + 5 * widest) + 5 * seconds(later.began, later.weighed))
        << widest << " s";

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

    // The live test follows the upload every 250 ms while it runs.
    std::atomic<bool> sending{true};
    double fastest = 0;
    bool followed = false;
    std::thread watch([&] {
        while (sending) {
            if (const auto live = server->status().live) {
                fastest = std::max(fastest, live->rxMbps);
                followed = followed || (live->packets.value_or(0) > 0 && live->rxMbps > 0);
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    const auto began = std::chrono::steady_clock::now();
    const auto upload = testing::sendUpload(client, loopback, port, *token, {UDPTestDirection::upload, 10, 1250, 3});
    sending = false;
    watch.join();
    EXPECT_EQ(upload.failures, 0);
    testing::expectShortOnlyPastTheHardEnd(upload.sent, testing::PacedStream::of(10, 1250, 3, 3000), upload.seconds);
    EXPECT_TRUE(followed) << "the live test showed no packets arriving";
    EXPECT_LE(fastest, 2 * 10.0) << "a live rate far above the asked one";
    // Once the sender is done, the live test holds every packet and the whole duration.
    EXPECT_TRUE(eventually([&] {
        const auto live = server->status().live;
        return live && live->packets == upload.sent && live->elapsed == 3.0;
    }));
    EXPECT_EQ(server->status().live->rateMbps, 10.0);

    ASSERT_TRUE(control.send({{"type", "udpDone"}, {"sent", upload.sent}}));
    const auto result = control.readType("udpResult");
    const double over = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["direction"], "upload");
    EXPECT_EQ((*result)["sent"], upload.sent);
    EXPECT_EQ((*result)["received"], upload.sent);
    EXPECT_EQ((*result)["lost"], 0);
    EXPECT_EQ((*result)["duplicates"], 0);
    EXPECT_EQ((*result)["outOfOrder"], 0);
    // The rate is what arrived over the arrivals' span, which lies inside
    // the time the test took and, with no burst, is not much shorter than
    // the slots the packets took.
    const double mbps = (*result)["mbps"].get<double>();
    EXPECT_GE(mbps, static_cast<double>(upload.sent - 1) * 1250 * 8 / over / 1e6);
    EXPECT_LE(mbps, 10.0 * 1.1);
    EXPECT_FALSE(result->contains("stopped"));

    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    const ProbeTestRecord record = *server->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::udpUpload);
    EXPECT_EQ(record.udpSent, upload.sent);
    EXPECT_EQ(record.udpReceived, upload.sent);
    EXPECT_EQ(record.udpLost, 0);
    EXPECT_EQ(record.rxBytes, static_cast<std::uint64_t>(upload.sent) * 1250u);
    EXPECT_EQ(record.client, "teste");
    EXPECT_FALSE(record.stopped);
    EXPECT_FALSE(server->status().live);
    EXPECT_TRUE(logContains("Teste UDP upload com 127.0.0.1 concluído: "));
    const std::string sent = std::to_string(upload.sent);
    EXPECT_TRUE(logContains("(recebidos " + sent + " de " + sent + ", duplicados 0, fora de ordem 0)"));
}

TEST_F(UDPServerTest, DownloadAfterRegistrationDeliversTheSequenceAtTheAskedRate) {
    ControlClient control(port);
    const auto token = control.hello();
    ASSERT_TRUE(token);
    UDPClient client;
    registerFrom(client, *token);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send(udpRequest("download", 10, 1250, 2)));
    const auto ready = control.readType("ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["udpPort"], port);

    testing::StreamReceiver receiver(client);
    const auto done = control.readType("udpDone", 10000ms);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    const auto packets = receiver.over();
    ASSERT_TRUE(done);
    const std::int64_t sent = (*done)["sent"];
    EXPECT_FALSE(done->contains("stopped"));
    const auto stream = testing::PacedStream::of(10, 1250, 2, 2000);
    testing::expectShortOnlyPastTheHardEnd(sent, stream, ran);

    // Every packet sent came once, from the probe, 1 ms apart by the probe's
    // send times or later, never in a burst.
    const auto stamps = testing::wholeSequence(packets, *token, 1250, sent);
    for (const auto& packet : packets) EXPECT_EQ(packet.source(), loopback);
    testing::expectPaced(stamps, stream);
    ASSERT_GE(stamps.size(), 2u);
    const double sentSpan = static_cast<double>(stamps.back() - stamps.front()) / 1e9;

    ASSERT_TRUE(eventually([&] { return server->status().last.has_value(); }));
    const double seen = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    const ProbeTestRecord record = *server->status().last;
    EXPECT_EQ(record.kind, ProbeTestKind::udpDownload);
    EXPECT_EQ(record.udpSent, sent);
    EXPECT_EQ(record.txBytes, static_cast<std::uint64_t>(sent) * 1250u);
    // Its time spans the sending and lies inside the test's.
    EXPECT_GE(record.seconds, sentSpan);
    EXPECT_LE(record.seconds, seen);
    EXPECT_LE(record.txMbps, static_cast<double>(sent) * 1250 * 8 / sentSpan / 1e6);
    EXPECT_GE(record.txMbps, static_cast<double>(sent) * 1250 * 8 / seen / 1e6);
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
    const auto registered = std::chrono::steady_clock::now();
    registerFrom(client, *token);
    ASSERT_TRUE(control.readType("ready"));
    const auto done = control.readType("udpDone", 5000ms);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - registered).count();
    ASSERT_TRUE(done);
    const std::int64_t sent = (*done)["sent"];
    testing::expectShortOnlyPastTheHardEnd(sent, testing::PacedStream::of(1, 125, 1, 1000), ran);
    EXPECT_EQ(static_cast<std::int64_t>(client.drain(300ms).size()), sent);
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
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send(udpRequest("download", 1, 1250, 10)));  // 100 packets a second
    ASSERT_TRUE(control.readType("ready"));
    // The live test follows the sender every 250 ms.
    std::int64_t seen = 0;
    EXPECT_TRUE(eventually(
        [&] {
            const auto live = server->status().live;
            if (!live || live->kind != ProbeTestKind::udpDownload || live->stage != ProbeLiveTest::Stage::running ||
                live->packets.value_or(0) < 20 || !(live->txMbps > 0 && live->txMbps < 1.2))
                return false;
            seen = *live->packets;
            return true;
        },
        3000ms));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(control.send({{"type", "stop"}}));
    const auto done = control.readType("udpDone", 3000ms);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["stopped"], true);
    // Cut mid-stream: at least what the live test had seen, at most one
    // packet per 10 ms slot up to the answer, each of them come once.
    const std::int64_t sent = (*done)["sent"];
    EXPECT_GE(sent, seen);
    EXPECT_LE(static_cast<double>(sent), ran / 0.010 + 2);
    testing::expectPaced(testing::wholeSequence(client.drain(200ms), *token, 1250, sent),
                         testing::PacedStream::of(1, 1250, 10, 1000));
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
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.send(
        {{"type", "udp"}, {"direction", "download"}, {"rateMbps", 1}, {"packetSize", 125}, {"duration", 1}}));
    ASSERT_TRUE(control.readType("ready"));
    const auto done = control.readType("udpDone", 5000ms);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    ASSERT_TRUE(done);
    const std::int64_t sent = (*done)["sent"];
    testing::expectShortOnlyPastTheHardEnd(sent, testing::PacedStream::of(1, 125, 1, 1000), ran);
    EXPECT_EQ(static_cast<std::int64_t>(client.drain(300ms).size()), sent);
}

}  // namespace
}  // namespace kestrava
