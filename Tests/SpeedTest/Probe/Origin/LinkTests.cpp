// The origin's link driven by a raw control client: the relay, its refusals,
// its bounds and its end.
#include <algorithm>
#include <mutex>
#include <thread>

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "OriginFixture.hpp"
#include "Platform/SystemErrorText.hpp"
#include "SpeedTest/Probe/Origin/NativePeerLink.hpp"
#include "SpeedTest/Probe/Origin/PeerRequestFields.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace kestrava;
using namespace kestrava::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class OriginLinkTest : public OriginFixture {};

TEST_F(OriginLinkTest, ReadyDescribesTheWayToTheTargetAndRelaysBothWays) {
    auto client = openRaw();
    EXPECT_EQ(readyMessage["local"]["ip"], "127.0.0.1");
    EXPECT_GE(readyMessage["cpuCount"].get<int>(), 1);
    EXPECT_GT(readyMessage["loadCapacity"]["fileDescriptors"].get<std::int64_t>(), 0);
    const std::string session = greetTarget(*client);
    EXPECT_EQ(session.size(), 32u);

    // The target's own error comes back wrapped, unchanged.
    client->send({{"type", "peerSend"}, {"message", {{"type", "tcp"}, {"direction", "sideways"}}}});
    auto refused = client->relayed("error");
    ASSERT_TRUE(refused);
    EXPECT_NE((*refused)["code"], "peer");
}

TEST_F(OriginLinkTest, MalformedAndPrematureRequestsAreRefusedAndTheTestGoesOn) {
    auto client = openRaw();
    struct Case {
        std::string request;
        std::string message;
    };
    const std::vector<Case> cases{
        {R"({"type":"peerWhatever"})", "Pedido desconhecido: \"peerWhatever\"."},
        {R"({"type":"peerSend","message":"hello"})", "peerSend sem \"message\"."},
        {R"({"type":"peerTcp","direction":"both"})", "peerTcp: direction deve ser download ou upload."},
        {R"({"type":"peerTcp","direction":"download"})", "Sem a apresentação do destino (welcome) ainda."},
        {R"({"type":"peerUdpSend"})", "Sem a apresentação do destino (welcome) ainda."},
        {R"({"type":"peerUdpRecv"})", "Sem a apresentação do destino (welcome) ainda."},
        {R"({"type":"peerLoadStart"})", "Sem a apresentação do destino (welcome) ainda."},
        {R"({"type":"peerLoadSnapshot","engine":3})", "Motor de carga 3 inexistente."},
        {R"({"type":"peerLoadStop"})", "Motor de carga 0 inexistente."},
        {R"({"type":"peerUdpSend","port":53})",
         "peerUdpSend: a origem só manda UDP para a porta " + std::to_string(targetPort) + " do Probe de destino."},
    };
    for (const auto& c : cases) {
        client->sendText(c.request);
        EXPECT_EQ(client->peerError(), c.message) << c.request;
    }
    // Ignored without a word: a registration or a finish with no receiver.
    client->send({{"type", "peerUdpRegister"}});
    client->send({{"type", "peerUdpFinish"}});
    // Echoes only once the target has answered as a probe.
    client->send({{"type", "peerEcho"}, {"seq", 4}});
    EXPECT_EQ(client->peerError(), "Sem a apresentação do destino (welcome) ainda.");
    greetTarget(*client);
    client->send({{"type", "peerEcho"}, {"seq", 5}});
    auto reply = client->until("peerEchoReply");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["seq"], 5);
    for (const auto& m : client->skipped) EXPECT_NE(m["type"], "error") << m.dump();
}

// What the server never passes on, straight to a link of our own.
TEST_F(OriginLinkTest, ALinkAnswersWhatIsNoRequestAndEndsOnPeerClose) {
    std::mutex mutex;
    std::vector<std::string> emitted;
    int ended = 0;
    auto link = NativePeerOrigin().open(
        targetAddress, targetPort,
        [&](std::vector<std::uint8_t> bytes) {
            std::lock_guard lock(mutex);
            emitted.emplace_back(bytes.begin(), bytes.end());
        },
        [&] { ++ended; });
    const auto bytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    for (const std::string request : {"[1,2]", R"({"type":7})", "{", R"({"no":"type"})"})
        EXPECT_TRUE(link->handle(bytes(request))) << request;
    EXPECT_FALSE(link->handle(bytes(R"({"type":"peerClose"})")));
    link->close();
    link->close();
    link->tick();
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(emitted.size(), 4u);
    for (const auto& e : emitted) EXPECT_EQ(e, R"({"code":"peer","message":"Pedido inválido.","type":"error"})");
    EXPECT_EQ(ended, 0);
}

TEST_F(OriginLinkTest, EchoSequenceNumbersKeepTheirLowThirtyTwoBits) {
    auto client = openRaw();
    greetTarget(*client);
    const std::vector<std::pair<json, std::uint32_t>> cases{
        {4294967297ull, 1}, {4294967295ull, 4294967295u}, {-1, 4294967295u}, {7.0, 7}, {"9", 0}};
    for (const auto& [seq, expected] : cases) {
        client->send({{"type", "peerEcho"}, {"seq", seq}, {"size", 9000}});
        auto reply = client->until("peerEchoReply");
        ASSERT_TRUE(reply) << seq.dump();
        EXPECT_EQ((*reply)["seq"].get<std::uint32_t>(), expected) << seq.dump();
        EXPECT_GT((*reply)["rttNs"].get<std::uint64_t>(), 0u);
        EXPECT_LT((*reply)["rttNs"].get<std::uint64_t>(), 2'500'000'000u);
        // Built in its fixed member order.
        EXPECT_EQ(reply->dump().find("{\"rttNs\":"), 0u);
    }
}

TEST_F(OriginLinkTest, LoadEnginesAreOnePerNumberAndFewPerLinkAndHoldAFiftyConnectionPlan) {
    auto client = openRaw();
    greetTarget(*client);
    client->send({{"type", "peerSend"}, {"message", {{"type", "load"}, {"maxSeconds", 60}}}});
    ASSERT_TRUE(client->relayed("ready"));

    client->send({{"type", "peerLoadStart"}, {"engine", 1}, {"workerThreads", 2}});
    auto started = client->until("peerLoadStarted");
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["engine"], 1);
    EXPECT_GT((*started)["capacity"]["maxConnections"].get<std::int64_t>(), 0);
    client->send({{"type", "peerLoadStart"}, {"engine", 1}});
    EXPECT_EQ(client->peerError(), "O motor de carga 1 já existe.");
    for (int engine = 2; engine <= 4; ++engine) {
        client->send({{"type", "peerLoadStart"}, {"engine", engine}, {"workerThreads", 1}});
        ASSERT_TRUE(client->until("peerLoadStarted")) << engine;
    }
    client->send({{"type", "peerLoadStart"}, {"engine", 5}, {"workerThreads", 500}});
    EXPECT_EQ(client->peerError(), "A origem já tem 4 motores de carga; pare um antes de iniciar outro.");

    client->send({{"type", "peerLoadPlan"}, {"engine", 1}, {"plan", {{"kind", "sideways"}}}});
    EXPECT_EQ(client->peerError(), "Plano de carga inválido.");
    client->send({{"type", "peerLoadPlan"},
                  {"engine", 1},
                  {"plan",
                   {{"kind", "concurrent"},
                    {"connections", 50},
                    {"openPerSecond", 500},
                    {"traffic", {{"kind", "hold"}, {"checkSeconds", 1}}}}}});
    std::int64_t established = 0;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (established < 50 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        client->send({{"type", "peerLoadSnapshot"}, {"engine", 1}});
        auto snapshot = client->until("peerLoadSnapshot");
        ASSERT_TRUE(snapshot);
        established = (*snapshot)["snapshot"]["active"].get<std::int64_t>();
    }
    EXPECT_EQ(established, 50) << "connections held by the origin at the target";

    client->send({{"type", "peerLoadStop"}, {"engine", 1}});
    auto stopped = client->until("peerLoadStopped", 20s);
    ASSERT_TRUE(stopped);
    EXPECT_EQ((*stopped)["engine"], 1);
    EXPECT_GE((*stopped)["snapshot"]["established"].get<std::int64_t>(), 50);
    EXPECT_FALSE(stopped->contains("cpu"));
    // Its number is free again, and the cap counts only live engines.
    client->send({{"type", "peerLoadStart"}, {"engine", 1}, {"workerThreads", 1}});
    EXPECT_TRUE(client->until("peerLoadStarted"));
}

TEST_F(OriginLinkTest, FramesAboveTheControlLimitAreRefusedNotSent) {
    auto client = openRaw();
    greetTarget(*client);
    // Short on the way in, longer than a frame once written out again.
    std::string numbers;
    for (int i = 0; i < 8000; ++i) numbers += (i ? ",1e5" : "1e5");
    const std::string request = R"({"type":"peerSend","message":{"type":"info","pad":[)" + numbers + "]}}";
    ASSERT_LT(request.size(), 65'536u);
    client->sendText(request);
    EXPECT_EQ(client->peerError(), "peerSend: a mensagem passa do limite de 65536 bytes do controle.");
    // The link still relays.
    client->send({{"type", "peerSend"}, {"message", {{"type", "info"}}}});
    EXPECT_TRUE(client->relayed("info"));
}

TEST_F(OriginLinkTest, PeerCloseEndsTheTestQuietlyAndTheSessionGoesOn) {
    auto client = openRaw();
    client->send({{"type", "peerClose"}});
    EXPECT_TRUE(logContains("Teste entre Probes: 0 s com 127.0.0.2 (encerrado pelo app)"));
    client->send({{"type", "peerTcp"}, {"direction", "download"}});
    auto refused = client->until("error");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], "state");
    for (const auto& m : client->skipped) EXPECT_NE(m["type"], "peerClosed");
    // And a new link opens on the same session.
    client->send({{"type", "peerOpen"}, {"host", targetAddress.description()}, {"port", targetPort}});
    EXPECT_TRUE(client->until("peerReady"));
}

TEST_F(OriginLinkTest, ATargetThatStopsGivesExactlyOnePeerClosed) {
    auto client = openRaw();
    greetTarget(*client);
    target->stop();
    ASSERT_TRUE(client->until("peerClosed"));
    EXPECT_TRUE(logContains("(o destino fechou o controle)"));
    int more = 0;
    while (auto m = client->next(1500ms))
        if ((*m)["type"] == "peerClosed") ++more;
    EXPECT_EQ(more, 0);
}

TEST_F(OriginLinkTest, AnUnreachableTargetFailsTheOpenWithItsReason) {
    target->stop();
    auto client = std::make_unique<RawClient>(originAddress, port);
    client->send({{"type", "hello"}, {"protocol", 1}, {"client", "teste"}});
    ASSERT_TRUE(client->until("welcome"));
    client->send({{"type", "peerOpen"}, {"host", targetAddress.description()}, {"port", targetPort}});
    const std::string message = client->peerError();
    const std::string port = std::to_string(targetPort);
    // The target named once, one reason after one colon.
    EXPECT_EQ(message, "O Probe de destino 127.0.0.2:" + port +
                           " recusou a conexão: o Kestrava Probe não está aberto nesse PC (porta TCP " + port + ").");
    EXPECT_EQ(ProbeFailure::probeError("peer", message).errorDescription(),
              "O Kestrava Probe informou um erro. " + message);
}

TEST(NativePeerLink, AnUnreachableTargetIsOneSentenceNamingItOnce) {
    const std::string target = "10.73.2.2:30483";
    const struct {
        std::exception_ptr failure;
        std::string text;
    } cases[] = {
        {std::make_exception_ptr(ProbeFailure::timeout(target)),
         "O Probe de destino 10.73.2.2:30483 não respondeu a tempo."},
        {std::make_exception_ptr(ProbeFailure::unreachable(target)),
         "O Probe de destino 10.73.2.2:30483 está inalcançável da origem."},
        {std::make_exception_ptr(ProbeFailure::connect(EACCES, target)),
         "Não foi possível conectar ao Probe de destino 10.73.2.2:30483 (" + systemErrorDetail(EACCES) + ")."},
        {std::make_exception_ptr(std::runtime_error("sem memória.")),
         "Não foi possível conectar ao Probe de destino 10.73.2.2:30483 (sem memória)."},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& e) {
            EXPECT_EQ(NativePeerLink::unreachableTarget(target, e), c.text);
        }
    }
}

TEST_F(OriginLinkTest, AfterCloseThreadsAndDescriptorsReturnToTheirBaseline) {
    // One link first, so that lazily made pieces of the process exist.
    {
        auto warm = openRaw();
        warm->send({{"type", "peerClose"}});
        ASSERT_TRUE(logContains("(encerrado pelo app)"));
    }
    ASSERT_TRUE(eventually([] { return countEntries("/proc/self/task") >= 0; }));
    std::this_thread::sleep_for(500ms);
    const int threads = countEntries("/proc/self/task");
    const int descriptors = countEntries("/proc/self/fd");

    auto client = openRaw();
    greetTarget(*client);
    client->send({{"type", "peerSend"}, {"message", {{"type", "load"}, {"maxSeconds", 60}}}});
    ASSERT_TRUE(client->relayed("ready"));
    client->send({{"type", "peerLoadStart"}, {"engine", 0}, {"workerThreads", 2}});
    ASSERT_TRUE(client->until("peerLoadStarted"));
    client->send({{"type", "peerLoadPlan"},
                  {"engine", 0},
                  {"plan",
                   {{"kind", "concurrent"},
                    {"connections", 20},
                    {"openPerSecond", 200},
                    {"traffic", {{"kind", "hold"}, {"checkSeconds", 1}}}}}});
    client->send({{"type", "peerUdpRecv"}, {"expected", 100}});
    client->send({{"type", "peerUdpSend"}, {"rateMbps", 1}, {"packetSize", 200}, {"duration", 30}});
    client->send({{"type", "peerEcho"}, {"seq", 1}});
    ASSERT_TRUE(client->until("peerUdpProgress"));
    EXPECT_GT(countEntries("/proc/self/task"), threads);
    client.reset();  // the control connection ends: the session closes the link

    EXPECT_TRUE(logContains("interrompido"));
    EXPECT_TRUE(eventually([&] { return countEntries("/proc/self/task") <= threads; }, 20s))
        << countEntries("/proc/self/task") << " threads, " << threads << " before";
    EXPECT_TRUE(eventually([&] { return countEntries("/proc/self/fd") <= descriptors; }, 20s))
        << countEntries("/proc/self/fd") << " descriptors, " << descriptors << " before";
}

TEST(NativePeerLink, SummaryAndRelayedFrames) {
    const IPv4Address host(192, 168, 1, 30);
    EXPECT_EQ(NativePeerLink::summaryText(0, host), "0 s com 192.168.1.30");
    EXPECT_EQ(NativePeerLink::summaryText(59, host), "59 s com 192.168.1.30");
    EXPECT_EQ(NativePeerLink::summaryText(61, host), "1 min 1 s com 192.168.1.30");
    EXPECT_EQ(NativePeerLink::summaryText(125, host), "2 min 5 s com 192.168.1.30");
    const std::string frame = R"({"type":"started"})";
    const auto relayed = NativePeerLink::relayed(std::vector<std::uint8_t>(frame.begin(), frame.end()));
    EXPECT_EQ(std::string(relayed.begin(), relayed.end()), R"({"type":"peerMessage","message":{"type":"started"}})");
    EXPECT_EQ(relayed.size(), frame.size() + 33);
}

// The ready reply's interface has the form of a welcome's interfaces: the
// system's name as "name", the name shown to the user as "description".
TEST(NativePeerLink, TheLocalInterfaceNamesTheSystemNameThenTheDisplayName) {
    NetInterface other, wired;
    other.bsdName = "wlp2s0";
    other.displayName = "Wi-Fi";
    other.ipv4 = {IPv4Subnet(IPv4Address(10, 0, 0, 9), 24)};
    wired.bsdName = "enp3s0";
    wired.displayName = "Ethernet";
    wired.kind = InterfaceKind::ethernet;
    wired.linkSpeedBitsPerSecond = 1'000'000'000;
    wired.ipv4 = {IPv4Subnet(IPv4Address(192, 168, 1, 30), 23)};
    const auto local = nlohmann::json::parse(NativePeerLink::localJSON(IPv4Address(192, 168, 1, 30), {other, wired}));
    EXPECT_EQ(local, nlohmann::json::parse(R"({"ip":"192.168.1.30","name":"enp3s0","description":"Ethernet",
        "kind":"ethernet","linkMbps":1000.0,"prefix":23})"));
    EXPECT_EQ(nlohmann::json::parse(NativePeerLink::localJSON(IPv4Address(172, 16, 0, 1), {other, wired})),
              nlohmann::json::parse(R"({"ip":"172.16.0.1"})"));
}

TEST(PeerRequestFields, OnlyExactConversionsCount) {
    const json object{{"i", 3}, {"f", 3.0}, {"half", 2.5}, {"s", "4"}, {"big", 18446744073709551615ull}, {"r", 0.25}};
    EXPECT_EQ(PeerRequestFields::integer(object, "i"), 3);
    EXPECT_EQ(PeerRequestFields::integer(object, "f"), 3);
    EXPECT_EQ(PeerRequestFields::integer(object, "half"), std::nullopt);
    EXPECT_EQ(PeerRequestFields::integer(object, "s"), std::nullopt);
    EXPECT_EQ(PeerRequestFields::integer(object, "big"), std::nullopt);
    EXPECT_EQ(PeerRequestFields::integer(object, "absent"), std::nullopt);
    EXPECT_EQ(PeerRequestFields::low32(object, "big"), 4294967295u);
    EXPECT_EQ(PeerRequestFields::real(object, "r"), 0.25);
    EXPECT_EQ(PeerRequestFields::real(object, "i"), 3.0);
    EXPECT_EQ(PeerRequestFields::real(object, "s"), std::nullopt);
}

}  // namespace
