#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LanCore/Peer/PeerOriginError.hpp"
#include "LanCore/Peer/PeerOriginProvider.hpp"
#include "Platform/Net/NetnsSandbox.hpp"
#include "ProbeServer/Server/Load/LoadTestSupport.hpp"

namespace kestrava::loadtesting {
namespace {

Bytes jsonBytes(const nlohmann::json& j) {
    const std::string text = j.dump();
    return Bytes(text.begin(), text.end());
}

class FakeLink : public PeerOriginLink {
public:
    FakeLink(PeerOriginProvider::Emit emit, PeerOriginProvider::Ended ended)
        : emit_(std::move(emit)),
          ended_(std::move(ended)),
          ready_(jsonBytes({{"type", "peerReady"}, {"local", {{"ip", "127.0.0.1"}}}})) {}
    ~FakeLink() override {
        if (target_.joinable()) target_.join();
    }

    const std::vector<std::uint8_t>& ready() const override { return ready_; }
    bool handle(std::span<const std::uint8_t> message) override {
        const std::string text(message.begin(), message.end());
        {
            std::lock_guard lock(mutex_);
            handled_.push_back(text);
        }
        const auto object = nlohmann::json::parse(text);
        if (object["type"] == "peerClose") return false;
        if (object["type"] == "peerThrow") throw std::runtime_error("falha no destino");
        if (object["type"] == "peerHuge") {
            emit_(jsonBytes({{"type", "peerMessage"}, {"pad", std::string(70'000, 'x')}}));
            return true;
        }
        // Answers synchronously, from inside handle.
        emit_(jsonBytes({{"type", "peerMessage"}, {"message", object.value("message", nlohmann::json())}}));
        return true;
    }
    void tick() override {
        ticks.fetch_add(1);
        if (throwOnTick) throw std::runtime_error("tique falhou");
    }
    void close() override {
        closes.fetch_add(1);
        if (throwOnClose) throw std::runtime_error("fechar falhou");
    }
    std::string summary() const override {
        if (throwOnClose) throw std::runtime_error("sem números");
        return "3 s com 127.0.0.1";
    }

    // The target closes its control connection, from the link's own thread.
    void endFromTarget() {
        target_ = std::thread([this] {
            emit_(jsonBytes({{"type", "peerClosed"}}));
            ended_();
        });
    }
    std::vector<std::string> handled() const {
        std::lock_guard lock(mutex_);
        return handled_;
    }

    std::atomic<int> ticks{0};
    std::atomic<int> closes{0};
    std::atomic<bool> throwOnTick{false};
    std::atomic<bool> throwOnClose{false};

private:
    PeerOriginProvider::Emit emit_;
    PeerOriginProvider::Ended ended_;
    std::vector<std::uint8_t> ready_;
    mutable std::mutex mutex_;
    std::vector<std::string> handled_;
    std::thread target_;
};

class FakeProvider : public PeerOriginProvider {
public:
    std::shared_ptr<PeerOriginLink> open(IPv4Address host, std::uint16_t port, Emit emit, Ended ended) override {
        std::lock_guard lock(mutex);
        targets.emplace_back(host.description() + ":" + std::to_string(port));
        if (failure) throw PeerOriginError(*failure);
        // A message emitted while open runs reaches the client after ready.
        emit(jsonBytes({{"type", "peerEarly"}}));
        link = std::make_shared<FakeLink>(std::move(emit), std::move(ended));
        return link;
    }

    std::mutex mutex;
    std::vector<std::string> targets;
    std::optional<std::string> failure;
    std::shared_ptr<FakeLink> link;
};

class PeerRelayTest : public ProbeFixture {
protected:
    void startWithProvider() {
        auto c = configuration();
        c.peerOrigin = provider;
        startServer(c);
    }
    std::optional<nlohmann::json> openPeer(ControlConnection& control, const nlohmann::json& extra) {
        nlohmann::json open{{"type", "peerOpen"}};
        open.update(extra);
        control.send(open);
        return control.read();
    }
    // Opens a test and reads up to its ready and the message the link emitted while opening.
    bool openReady(ControlConnection& control) {
        const auto ready = openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}});
        return ready && (*ready)["type"] == "peerReady" && control.readType("peerEarly");
    }
    // The target introduces itself: the fake link relays the message back.
    bool welcome(ControlConnection& control) {
        control.sendFrame(R"({"type":"peerSend","message":{"type":"welcome","session":"ab"}})");
        return control.readType("peerMessage").has_value();
    }
    // The link of the last open, read as the server wrote it.
    std::shared_ptr<FakeLink> currentLink() {
        std::lock_guard lock(provider->mutex);
        return provider->link;
    }
    std::string lastTarget() {
        std::lock_guard lock(provider->mutex);
        return provider->targets.empty() ? std::string() : provider->targets.back();
    }

    std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
};

TEST_F(PeerRelayTest, WithoutAProviderPeerOpenIsRefused) {
    startServer(configuration());
    EXPECT_FALSE(server->hostInfo(true).peer);
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    auto reply = openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (nlohmann::json{
                          {"type", "error"}, {"code", "peer"}, {"message", "Este Probe não faz teste entre Probes."}}));
}

TEST_F(PeerRelayTest, ReadyFirstThenEmittedMessagesAndClientMessagesReachTheLinkUnchanged) {
    startWithProvider();
    EXPECT_TRUE(server->hostInfo(true).peer);
    ControlConnection control(port);
    ASSERT_TRUE(control.hello("app do técnico"));
    auto ready = openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}});
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["type"], "peerReady");
    auto early = control.read();
    ASSERT_TRUE(early);
    EXPECT_EQ((*early)["type"], "peerEarly");
    EXPECT_EQ(lastTarget(), "127.0.0.1:47000");
    EXPECT_TRUE(logContains("Teste entre Probes iniciado por 127.0.0.1 (origem para 127.0.0.1:47000)"));
    const auto live = server->status().live;
    ASSERT_TRUE(live);
    EXPECT_EQ(live->kind, ProbeTestKind::peer);
    EXPECT_EQ(live->stage, ProbeLiveTest::Stage::preparing);

    const std::string body = R"({"type":"peerSend",   "message":{"type":"hello","x":[1,2]}})";
    control.sendFrame(body);
    auto relayed = control.read();
    ASSERT_TRUE(relayed);
    EXPECT_EQ((*relayed)["type"], "peerMessage");
    EXPECT_EQ((*relayed)["message"]["x"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(provider->link->handled(), std::vector<std::string>{body});

    // Ticks every 100 ms while open.
    std::this_thread::sleep_for(550ms);
    EXPECT_GE(provider->link->ticks.load(), 3);
    EXPECT_LE(provider->link->ticks.load(), 7);

    auto again = openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}});
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["message"], "Já há um teste em andamento nesta sessão.");

    control.sendFrame(R"({"type":"peerClose"})");
    EXPECT_TRUE(logContains("Teste entre Probes: 3 s com 127.0.0.1 (encerrado pelo app)"));
    EXPECT_EQ(provider->link->closes.load(), 1);
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));
    EXPECT_TRUE(server->status().recent.empty());
    // The session goes on, without a test.
    control.sendFrame(R"({"type":"peerSend"})");
    auto state = control.read();
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["code"], "state");
    EXPECT_EQ((*state)["message"], "Nenhum teste entre Probes aberto (envie peerOpen).");
}

TEST_F(PeerRelayTest, TargetsAndPortsAreCheckedBeforeTheSlotIsTaken) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    const std::string own = std::to_string(port);
    struct Case {
        nlohmann::json fields;
        std::string target;  // opened towards, or empty when refused
        std::string code, message;
    };
    const std::vector<Case> cases{
        {{{"host", "127.0.0.1"}}, "127.0.0.1:47474", "", ""},
        {{{"host", "127.0.0.1"}, {"port", 70000}}, "127.0.0.1:65535", "", ""},
        {{{"host", "127.0.0.1"}, {"port", "80"}}, "127.0.0.1:47474", "", ""},
        {{{"host", "10.1.2.3"}, {"port", 47474}}, "10.1.2.3:47474", "", ""},
        {{{"host", "127.0.0.1"}, {"port", -1}}, "", "peer", "peerOpen: a porta do destino deve estar entre 1 e 65535."},
        {{{"host", "127.0.0.1"}, {"port", port}}, "", "peer", "O destino é este mesmo Probe."},
        {{{"host", "127.0.0.9"}, {"port", port}}, "", "peer", "O destino é este mesmo Probe."},
        {{{"host", "8.8.8.8"}},
         "",
         "forbidden",
         "O teste entre Probes só vale na rede local (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16 e "
         "127.0.0.0/8), para o app e para o destino."},
        {{{"host", "100.64.0.1"}}, "", "forbidden", ""},
        {{{"host", "probe.local"}}, "", "peer", "peerOpen: host deve ser um endereço IPv4."},
        {{{"host", 5}}, "", "peer", "peerOpen: host deve ser um endereço IPv4."},
        {nlohmann::json::object(), "", "peer", "peerOpen: host deve ser um endereço IPv4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        auto reply = openPeer(control, c.fields);
        ASSERT_TRUE(reply);
        if (!c.target.empty()) {
            EXPECT_EQ((*reply)["type"], "peerReady");
            EXPECT_EQ(lastTarget(), c.target);
            EXPECT_TRUE(control.readType("peerEarly"));
            control.sendFrame(R"({"type":"peerClose"})");
            EXPECT_TRUE(eventually([&] { return !server->status().live; }));
            continue;
        }
        EXPECT_EQ((*reply)["code"], c.code);
        if (!c.message.empty()) {
            EXPECT_EQ((*reply)["message"], c.message);
        }
        EXPECT_FALSE(server->status().live);
    }
    std::lock_guard lock(provider->mutex);
    EXPECT_EQ(provider->targets.size(), 4u);
}

TEST_F(PeerRelayTest, TheLinksOwnEndComesAfterItsLastMessage) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}}));
    ASSERT_TRUE(control.readType("peerEarly"));
    provider->link->endFromTarget();
    auto closed = control.read();
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["type"], "peerClosed");
    EXPECT_TRUE(logContains("Teste entre Probes: 3 s com 127.0.0.1 (o destino fechou o controle)"));
    EXPECT_EQ(provider->link->closes.load(), 1);
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));
}

TEST_F(PeerRelayTest, SixSecondsOfSilenceEndTheTestButNotTheSession) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}}));
    // Keep-alives hold it open for a while…
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(1s);
        control.send({{"type", "keepalive"}});
    }
    EXPECT_EQ(provider->link->closes.load(), 0);
    // …then nothing for 6 s.
    EXPECT_TRUE(logContains("Teste entre Probes: 3 s com 127.0.0.1 (sem sinal do app por 6 s)", 8s));
    EXPECT_EQ(provider->link->closes.load(), 1);
    control.send({{"type", "info"}});
    EXPECT_TRUE(control.readType("info"));
    auto next = openPeer(control, {{"host", "127.0.0.1"}, {"port", 47001}});
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["type"], "peerReady");
}

TEST_F(PeerRelayTest, StopAndDisconnectEndTheTestAndAFailedOpenFreesTheSlot) {
    startWithProvider();
    {
        ControlConnection control(port);
        ASSERT_TRUE(control.hello());
        ASSERT_TRUE(openReady(control));
        const auto stopped = currentLink();
        control.send({{"type", "stop"}});
        EXPECT_TRUE(logContains("Teste entre Probes: 3 s com 127.0.0.1 (parado pelo app)"));
        EXPECT_EQ(stopped->closes.load(), 1);
        ASSERT_TRUE(openReady(control));
        // The second open made a link of its own: the disconnect must close that one.
        const auto link = currentLink();
        ASSERT_NE(link, stopped);
        EXPECT_EQ(link->closes.load(), 0);
        control.close();
        EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: o app desconectou"));
        EXPECT_TRUE(eventually([&] { return link->closes.load() == 1; }));
        EXPECT_EQ(stopped->closes.load(), 1);
    }
    provider->failure = "Não foi possível conectar ao Probe de destino 127.0.0.1:1: Connection refused.";
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    auto reply = openPeer(control, {{"host", "127.0.0.1"}, {"port", 1}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (nlohmann::json{{"type", "error"}, {"code", "peer"}, {"message", *provider->failure}}));
    EXPECT_TRUE(logContains("Teste entre Probes de 127.0.0.1: " + *provider->failure));
    EXPECT_FALSE(server->status().live);
    EXPECT_TRUE(server->status().recent.empty());
    // The slot is free: another client may test.
    ControlConnection other(port);
    EXPECT_TRUE(other.hello());
}

TEST_F(PeerRelayTest, AServerStopEndsTheTestAsTheProbesStop) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(openReady(control));
    const auto link = currentLink();
    server->stop();
    EXPECT_EQ(link->closes.load(), 1);
    EXPECT_TRUE(logContains("Teste com 127.0.0.1 interrompido: parado no Probe"));
    EXPECT_EQ(logText().find("o app desconectou"), std::string::npos);
    EXPECT_FALSE(server->status().live);
}

TEST_F(PeerRelayTest, ALinkThatThrowsEndsItsTestWithTheRelaysErrorAndTheSessionGoesOn) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    struct Case {
        std::string what;
        std::function<void(FakeLink&)> fail;
        std::string message;
    };
    const std::vector<Case> cases{
        {"handle", [&](FakeLink&) { control.sendFrame(R"({"type":"peerThrow"})"); }, "falha no destino"},
        {"tick", [](FakeLink& link) { link.throwOnTick = true; }, "tique falhou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}}));
        ASSERT_TRUE(control.readType("peerEarly"));
        ASSERT_TRUE(welcome(control));
        const auto link = currentLink();
        c.fail(*link);
        auto reply = control.readType("error");
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply,
                  (nlohmann::json{
                      {"type", "error"}, {"code", "peer"}, {"message", "O teste entre Probes falhou: " + c.message}}));
        EXPECT_TRUE(logContains("Teste entre Probes de 127.0.0.1 falhou: " + c.message));
        EXPECT_EQ(link->closes.load(), 1);
        EXPECT_TRUE(eventually([&] { return !server->status().live; }));
        control.send({{"type", "info"}});
        EXPECT_TRUE(control.readType("info"));
    }
    // A link whose close and summary throw still ends its test cleanly.
    ASSERT_TRUE(openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}}));
    currentLink()->throwOnClose = true;
    control.sendFrame(R"({"type":"peerClose"})");
    EXPECT_TRUE(logContains("Teste entre Probes: sem resumo (sem números) (encerrado pelo app)"));
    EXPECT_TRUE(eventually([&] { return !server->status().live; }));
    ControlConnection other(port);
    EXPECT_TRUE(other.hello());
}

TEST_F(PeerRelayTest, AMessageOverTheFrameLimitIsNotRelayedAndTheClientIsTold) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(openPeer(control, {{"host", "127.0.0.1"}, {"port", 47000}}));
    ASSERT_TRUE(control.readType("peerEarly"));
    ASSERT_TRUE(welcome(control));
    control.sendFrame(R"({"type":"peerHuge"})");
    auto reply = control.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply,
              (nlohmann::json{{"type", "error"},
                              {"code", "internal"},
                              {"message", "A resposta do Probe passou do limite de 64 KiB e não foi enviada."}}));
    EXPECT_TRUE(
        logContains("Mensagem de controle de 70031 bytes para 127.0.0.1 não enviada: fora do limite de 64 KiB"));
    // The test and the session go on.
    control.sendFrame(R"({"type":"peerSend","message":1})");
    auto relayed = control.read();
    ASSERT_TRUE(relayed);
    EXPECT_EQ((*relayed)["type"], "peerMessage");
    EXPECT_TRUE(server->status().live);
}

TEST_F(PeerRelayTest, NoEchoGoesToTheTargetBeforeItsWelcome) {
    startWithProvider();
    ControlConnection control(port);
    ASSERT_TRUE(control.hello());
    ASSERT_TRUE(openReady(control));
    const nlohmann::json notYet{
        {"type", "error"}, {"code", "peer"}, {"message", "Sem a apresentação do destino (welcome) ainda."}};
    control.send({{"type", "peerEcho"}, {"seq", 1}, {"size", 1472}});
    auto refused = control.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, notYet);
    EXPECT_TRUE(currentLink()->handled().empty());
    // Something that is not the welcome does not open the way either.
    control.sendFrame(R"({"type":"peerSend","message":{"type":"hello"}})");
    ASSERT_TRUE(control.readType("peerMessage"));
    control.send({{"type", "peerEcho"}, {"seq", 2}});
    auto reply = control.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, notYet);

    ASSERT_TRUE(welcome(control));
    const std::string echo = R"({"type":"peerEcho","seq":3})";
    control.sendFrame(echo);
    ASSERT_TRUE(control.readType("peerMessage"));
    const auto handled = currentLink()->handled();
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled.back(), echo);
    EXPECT_TRUE(server->status().live);
}

// A client at `source`, which is not this computer's loopback, in a namespace
// of the test's own where the probe also has that address: it says hello,
// then `body` runs.
class PeerRelayFromAddressTest : public PeerRelayTest {
protected:
    void fromAddress(IPv4Address source, const std::function<void(ControlConnection&)>& body) {
        testing::NetnsSandbox sandbox;
        ASSERT_TRUE(sandbox.ok());
        ASSERT_TRUE(sandbox.ip({"addr", "add", source.description() + "/32", "dev", "lo"}));
        sandbox.inThread([&] {
            auto c = configuration();
            c.bindAddress = IPv4Address::any;  // only inside the namespace
            c.peerOrigin = provider;
            startServer(c);
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = source.socketAddress(0);
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            address.sin_port = htons(port);
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_TRUE(writeAll(fd, std::string("KVTP/1\r\nC").data(), 9));
            ControlConnection control(-1);
            control.adopt(fd);
            ASSERT_TRUE(control.hello());
            body(control);
            server->stop();
            server.reset();
        });
    }
    bool nothingOpened() {
        std::lock_guard lock(provider->mutex);
        return provider->targets.empty();
    }
};

TEST_F(PeerRelayFromAddressTest, ALoopbackTargetIsOnlyForAClientOnThisComputer) {
    KESTRAVA_REQUIRE_NETNS();
    fromAddress(IPv4Address(10, 77, 0, 1), [&](ControlConnection& control) {
        for (const char* host : {"127.0.0.1", "127.1.2.3"}) {
            auto reply = openPeer(control, {{"host", host}, {"port", 22}});
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, (nlohmann::json{{"type", "error"},
                                              {"code", "forbidden"},
                                              {"message",
                                               "Um destino em 127.0.0.0/8 só vale para um app neste mesmo "
                                               "computador."}}))
                << host;
        }
        EXPECT_TRUE(nothingOpened());
        // Another address of the local network is still allowed.
        auto reply = openPeer(control, {{"host", "10.77.0.2"}, {"port", 47474}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["type"], "peerReady");
        control.sendFrame(R"({"type":"peerClose"})");
    });
}

TEST_F(PeerRelayFromAddressTest, AClientOutsideTheLocalRangesIsForbidden) {
    KESTRAVA_REQUIRE_NETNS();
    fromAddress(IPv4Address(100, 64, 7, 1), [&](ControlConnection& control) {
        auto reply = openPeer(control, {{"host", "10.0.0.2"}});
        ASSERT_TRUE(reply);
        EXPECT_EQ((*reply)["code"], "forbidden");
        EXPECT_TRUE(nothingOpened());
    });
}

}  // namespace
}  // namespace kestrava::loadtesting
