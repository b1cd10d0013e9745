#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "ProbeServer/Server/ControlSession.hpp"
#include "ProbeServer/Server/SessionTestHandler.hpp"
#include "ProbeTestClient.hpp"
#include "ServerFixture.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;

using ControlSessionTest = ServerFixture;

TEST_F(ControlSessionTest, HelloIsWelcomedWithTokenAndAgentAndCountsTheSession) {
    startServer();
    ControlClient client(port);
    client.send({{"type", "hello"}, {"protocol", 1}, {"client", "Notebook \"teste\""}});
    auto welcome = client.read();
    ASSERT_TRUE(welcome);
    EXPECT_EQ((*welcome)["type"], "welcome");
    EXPECT_EQ((*welcome)["protocol"], 1);
    EXPECT_TRUE(std::regex_match((*welcome)["session"].get<std::string>(), std::regex("[0-9a-f]{32}")));
    ASSERT_TRUE((*welcome)["agent"].is_object());
    EXPECT_EQ((*welcome)["agent"]["version"], "9.9.9");
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 1; }));
    EXPECT_TRUE(logContains("App conectado: 127.0.0.1 (Notebook \"teste\")"));

    // A second hello is refused and the session goes on.
    client.send({{"type", "hello"}, {"protocol", 1}});
    auto second = client.read();
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["type"], "error");
    EXPECT_EQ((*second)["code"], "state");
    EXPECT_EQ((*second)["message"], "A apresentação (hello) já foi feita nesta sessão.");
    client.send({{"type", "info"}});
    auto info = client.read();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["type"], "info");

    client.close();
    EXPECT_TRUE(eventually([&] { return server->status().sessions == 0; }));
    EXPECT_TRUE(logContains("Controle de 127.0.0.1: sessão encerrada"));
}

TEST_F(ControlSessionTest, HelloWithAnotherOrNoProtocolIsRefusedAndClosed) {
    startServer();
    struct Case {
        nlohmann::json hello;
        std::string version;
    };
    for (const Case& c : {Case{{{"type", "hello"}}, "ausente"}, Case{{{"type", "hello"}, {"protocol", 2}}, "2"},
                          Case{{{"type", "hello"}, {"protocol", "1"}}, "ausente"}}) {
        ControlClient client(port);
        client.send(c.hello);
        auto reply = client.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["code"], "protocol");
        EXPECT_EQ((*reply)["message"], "Protocolo " + c.version + " não suportado: o Kestrava Probe usa o KVTP/1.");
        EXPECT_TRUE(client.closedWithin(10s));
    }
}

TEST_F(ControlSessionTest, InfoBeforeHelloStopAndKeepaliveWithoutReply) {
    startServer();
    ControlClient client(port);
    client.send({{"type", "stop"}});
    client.send({{"type", "keepalive"}});
    client.send({{"type", "udpDone"}, {"sent", 3}});
    client.send({{"type", "info"}});
    auto info = client.read();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["type"], "info");
    EXPECT_EQ((*info)["busy"], false);
    EXPECT_TRUE((*info)["agent"]["interfaces"].is_array());
    EXPECT_TRUE(logContains("stop de 127.0.0.1 sem teste em andamento: ignorado"));
}

TEST_F(ControlSessionTest, BadFrameLengthsEndTheSessionWithInvalid) {
    startServer();
    for (std::uint32_t length : {0u, 65'537u}) {
        ControlClient client(port);
        const std::uint8_t header[4] = {static_cast<std::uint8_t>(length >> 24),
                                        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
                                        static_cast<std::uint8_t>(length)};
        client.write(header, 4);
        auto reply = client.read();
        ASSERT_TRUE(reply) << length;
        EXPECT_EQ((*reply)["code"], "invalid");
        EXPECT_EQ((*reply)["message"],
                  "Mensagem de " + std::to_string(length) + " bytes: o limite é 64 KiB (e não pode ser vazia).");
        EXPECT_TRUE(client.closedWithin(10s));
    }
}

TEST_F(ControlSessionTest, MalformedBodiesAreAnsweredAndTheSessionGoesOn) {
    startServer();
    ControlClient client(port);
    client.sendFrame("{nope");
    auto notJson = client.read();
    ASSERT_TRUE(notJson);
    EXPECT_EQ((*notJson)["code"], "invalid");
    EXPECT_EQ((*notJson)["message"], "JSON inválido na mensagem de controle.");
    client.sendFrame("[1,2]");
    auto array = client.read();
    ASSERT_TRUE(array);
    EXPECT_EQ((*array)["message"], "A mensagem de controle deve ser um objeto JSON.");
    // A frame of exactly 64 KiB is read (and refused as a request only).
    std::string big = R"({"type":"info","pad":")";
    big += std::string(65'536 - big.size() - 2, 'x') + "\"}";
    ASSERT_EQ(big.size(), 65'536u);
    client.sendFrame(big);
    auto info = client.read();
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["type"], "info");
}

TEST_F(ControlSessionTest, TestRequestsBeforeHelloAreRefused) {
    startServer();
    ControlClient client(port);
    for (const nlohmann::json& request :
         {nlohmann::json{{"type", "tcp"}, {"direction", "download"}, {"streams", 1}, {"duration", 1}},
          nlohmann::json{
              {"type", "udp"}, {"direction", "upload"}, {"rateMbps", 1}, {"packetSize", 100}, {"duration", 1}},
          nlohmann::json{{"type", "load"}, {"maxSeconds", 10}},
          nlohmann::json{{"type", "peerOpen"}, {"host", "127.0.0.1"}}}) {
        client.send(request);
        auto reply = client.read();
        ASSERT_TRUE(reply) << request.dump();
        EXPECT_EQ((*reply)["code"], "state") << request.dump();
        EXPECT_EQ((*reply)["message"], "Envie hello antes de iniciar um teste.");
    }
}

TEST_F(ControlSessionTest, ServicesThatAreNotInstalledAreRefusedClearly) {
    auto c = configuration();
    c.services = ServerServices{};
    startServer(c);
    ControlClient client(port);
    ASSERT_TRUE(client.hello());
    client.send({{"type", "udp"}, {"direction", "download"}, {"rateMbps", 1}, {"packetSize", 100}, {"duration", 1}});
    auto udp = client.read();
    ASSERT_TRUE(udp);
    EXPECT_EQ((*udp)["code"], "internal");
    EXPECT_EQ((*udp)["message"], "Este Probe não faz teste UDP.");
    client.send({{"type", "load"}, {"maxSeconds", 10}});
    auto load = client.read();
    ASSERT_TRUE(load);
    EXPECT_EQ((*load)["code"], "internal");
    EXPECT_EQ((*load)["message"], "Este Probe não faz o Bombardeio.");
    client.send({{"type", "peerOpen"}, {"host", "127.0.0.1"}, {"port", 1}});
    auto peer = client.read();
    ASSERT_TRUE(peer);
    EXPECT_EQ((*peer)["code"], "peer");
    EXPECT_EQ((*peer)["message"], "Este Probe não faz teste entre Probes.");
    client.send({{"type", "peerSend"}});
    auto peerSend = client.read();
    ASSERT_TRUE(peerSend);
    EXPECT_EQ((*peerSend)["code"], "state");
    EXPECT_EQ((*peerSend)["message"], "Nenhum teste entre Probes aberto (envie peerOpen).");
    // The session is still there.
    client.send({{"type", "info"}});
    EXPECT_TRUE(client.readType("info"));
}

TEST_F(ControlSessionTest, SilentSessionEndsAtTheIdleTimeoutButFramesKeepItAlive) {
    auto c = configuration();
    c.idleTimeout = 0.6;
    startServer(c);
    ControlClient silent(port);
    ControlClient chatty(port);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(200ms);
        chatty.send({{"type", "keepalive"}});
    }
    EXPECT_TRUE(silent.closedWithin(100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 550ms);
    chatty.send({{"type", "info"}});
    EXPECT_TRUE(chatty.readType("info", 10s));
    EXPECT_TRUE(logContains("Sessão de 127.0.0.1 ociosa por 1 s: encerrada"));
}

TEST_F(ControlSessionTest, StopWithClientsConnectedEndsWithinThreeSeconds) {
    startServer();
    ControlClient idle(port);
    ControlClient testing(port);
    ASSERT_TRUE(idle.hello("a"));
    ASSERT_TRUE(testing.hello("b"));
    testing.send({{"type", "tcp"}, {"direction", "download"}, {"streams", 2}, {"duration", 30}});
    ASSERT_TRUE(testing.readType("ready"));
    RawConnection pending(port);  // still in the preamble stage
    pending.write("KVTP", 4);
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(idle.closedWithin(1s));
    EXPECT_TRUE(testing.closedWithin(1s));
    EXPECT_TRUE(pending.closedWithin(1s));
    const ProbeServerStatus status = server->status();
    EXPECT_FALSE(status.isListening);
    EXPECT_EQ(status.sessions, 0);
    EXPECT_FALSE(status.live.has_value());
    EXPECT_FALSE(ControlClient(port).connected());
}

namespace {

// Takes the test slot for a "udp" request, then throws; its clean-up may throw too.
class ThrowingHandler : public SessionTestHandler {
public:
    ThrowingHandler(ControlSession& session, bool cleanupThrows) : session_(session), cleanupThrows_(cleanupThrows) {}

    std::optional<bool> onRequest(const ProbeRequest& request) override {
        if (request.kind() != ProbeRequest::Kind::udp) return std::nullopt;
        ProbeLiveTest live;
        live.kind = ProbeTestKind::udpUpload;
        live.peer = session_.peer();
        if (!session_.acquire(*session_.token(), ProbeTestKind::udpUpload, "falha", live)) return session_.busyReply();
        session_.beginHandledTest(this, ProbeTestKind::udpUpload);
        throw std::runtime_error("falha do teste");
    }
    std::optional<bool> onEvent(const SessionEvent&) override { return std::nullopt; }
    UptimeInstant nextDeadline(UptimeInstant now) override { return now + std::chrono::hours(1); }
    bool onTimers(UptimeInstant) override { return true; }
    bool onStop() override { return true; }
    void cleanup() override {
        if (cleanupThrows_) throw std::runtime_error("limpeza falhou");
        session_.endHandledTest();
        session_.release(std::nullopt);
    }

private:
    ControlSession& session_;
    bool cleanupThrows_;
};

}  // namespace

TEST_F(ControlSessionTest, AnExceptionInASessionEndsItWithItsCleanUpAndFreesItsPlaces) {
    for (const bool cleanupThrows : {false, true}) {
        SCOPED_TRACE(cleanupThrows ? "the clean-up throws too" : "the handler throws");
        auto c = configuration();
        c.maxControlSessions = 1;  // the place must come back for the next client
        c.services = ServerServices{};
        c.services.sessionHandlers = [cleanupThrows](ControlSession& session) {
            std::vector<std::unique_ptr<SessionTestHandler>> handlers;
            handlers.push_back(std::make_unique<ThrowingHandler>(session, cleanupThrows));
            return handlers;
        };
        startServer(c);
        {
            ControlClient client(port);
            ASSERT_TRUE(client.hello());
            client.send(
                {{"type", "udp"}, {"direction", "upload"}, {"rateMbps", 1}, {"packetSize", 200}, {"duration", 1}});
            auto reply = client.read();
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, (nlohmann::json{{"type", "error"},
                                              {"code", "internal"},
                                              {"message", "Erro interno do Probe: a sessão foi encerrada."}}));
            EXPECT_TRUE(client.closedWithin(5s));
        }
        EXPECT_TRUE(logContains("Sessão de controle de 127.0.0.1 encerrada por um erro interno: falha do teste"));
        if (cleanupThrows) {
            EXPECT_TRUE(logContains("Limpeza da sessão de controle de 127.0.0.1 incompleta: limpeza falhou"));
        }
        EXPECT_TRUE(eventually([&] { return server->status().sessions == 0 && !server->status().live; }));
        // Neither the test slot nor the session's place outlives it.
        EXPECT_TRUE(eventually(
            [&] {
                ControlClient next(port);
                return next.hello("depois da falha").has_value();
            },
            10s));
        server->stop();
        server.reset();
    }
}
