#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"
#include "SpeedTest/Probe/Protocol/ProbeFailure.hpp"

using namespace kestrava;
using In = KVTPIncoming;

namespace {
const std::string hex = "00112233445566778899aabbccddeeff";

std::string failureOf(const std::string& text) {
    try {
        (void)In::decode(text);
    } catch (const ProbeFailure& f) {
        EXPECT_EQ(f.kind(), ProbeFailure::Kind::protocolViolation);
        return f.text().value_or("");
    } catch (...) {
        return "<other exception>";
    }
    return "<decoded>";
}
}  // namespace

TEST(KVTPIncoming, DecodesEveryKindWithOptionalKeysAbsent) {
    In::ProbeInfo named;
    named.name = "Sala";
    named.features = {"load"};
    const struct {
        std::string text;
        KVTPIncoming expected;
    } cases[] = {
        {R"({"type":"ready"})", In::Ready{}},
        {R"({"type":"ready","udpPort":5000})", In::Ready{5000}},
        {R"({"type":"ready","udpPort":null})", In::Ready{}},
        {R"({"type":"ready","maxConnections":20000,"udpPort":5000})", In::LoadReady{20000}},
        {R"({"type":"welcome","protocol":1,"session":")" + hex + R"("})", In::Welcome{*KVTPSession::fromHex(hex), {}}},
        {R"({"type":"welcome","session":"00112233445566778899AABBCCDDEEFF","agent":{"name":"Sala","features":["load"]}})",
         In::Welcome{*KVTPSession::fromHex(hex), named}},
        {R"({"type":"busy","code":"busy","message":"ocupado"})", In::Busy{"ocupado"}},
        {R"({"type":"busy"})", In::Busy{}},
        {R"({"type":"error","code":"limits","message":"x"})", In::Error{"limits", "x"}},
        {R"({"type":"started","extra":[1,2]})", In::Started{}},
        {R"({"type":"progress","t":1.5})", In::Progress{1.5, {}, {}, {}}},
        {R"({"type":"progress","t":1,"rxBytes":18446744073709551615,"txBytes":0,"cpu":3.5})",
         In::Progress{1, 18446744073709551615ull, 0, 3.5}},
        {R"({"type":"udpResult","direction":"upload","sent":10,"received":9,"lost":1,"jitterMs":0.25})",
         In::UDPResult{"upload", 10, 9, 1, {}, {}, 0.25, {}, {}}},
        {R"({"type":"udpDone","sent":42,"stopped":true})", In::UdpDone{42}},
        {R"({"type":"updateReady","chunkBytes":65536})", In::UpdateReady{65536}},
        {R"({"type":"updateDone","version":"1.4.0"})", In::UpdateDone{"1.4.0"}},
        {R"({"type":"info"})", In::Info{{}, std::nullopt}},
        {R"({"type":"info","agent":null,"busy":true})", In::Info{{}, true}},
        {R"({"type":"loadStats","t":0.5,"active":3})", ProbeLoadCounters{0.5, 3}},
        {R"({"type":"loadStats"})", ProbeLoadCounters{}},
        {R"({"type":"loadResult","reason":"client","cpu":{}})",
         ProbeLoadResult{"client", {}, {}, {}, {}, {}, {}, {}, {}, {}, ProbeLoadResult::CPU{}}},
        {R"({"type":"hello"})", In::Unknown{"hello"}},
        {R"({"type":"Welcome"})", In::Unknown{"Welcome"}},
        {R"({"type":"peerSomethingNew","x":1})", In::Unknown{"peerSomethingNew"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(In::decode(c.text), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(KVTPIncoming, TCPResultWithStreamsAndExtraKeys) {
    const auto got = In::decode(
        R"({"type":"result","seconds":10.0,"rxBytes":5,"txBytes":6,"retransmits":{"packets":1},"rtt":{"minMs":0.5,"avgMs":1},"cpu":{"avg":10,"max":20},"streams":[{"stream":0,"direction":1,"rxBytes":5,"retransmitBytes":9}],"stopped":false})");
    const auto* r = got.get<In::TCPResult>();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->seconds, 10.0);
    EXPECT_EQ(r->retransmits, (In::TCPResult::Retransmits{1, std::nullopt}));
    EXPECT_EQ(r->rtt, (In::TCPResult::RTT{0.5, 1.0}));
    EXPECT_EQ(r->cpu, (In::TCPResult::CPU{10.0, 20.0}));
    ASSERT_TRUE(r->streams);
    ASSERT_EQ(r->streams->size(), 1u);
    EXPECT_EQ((*r->streams)[0], (In::TCPResult::Stream{0, 1, 5, {}, {}, {}}));
}

TEST(KVTPIncoming, MalformedMessagesNameWhatIsWrong) {
    const std::string header = "mensagem de controle sem \"type\" ou com JSON inválido";
    const struct {
        std::string text;
        std::string detail;
    } cases[] = {
        {"[1,2]", header},
        {R"({"kind":"welcome"})", header},
        {R"({"type":7})", header},
        {"{\"type\":\"ready\"", header},
        {"", header},
        {"{\"type\":\"info\",\"x\":\"\xff\"}", header},
        {R"({"type":"welcome","session":")" + hex.substr(2) + R"("})", "token de sessão inválido no welcome"},
        {R"({"type":"welcome"})", "mensagem \"welcome\" com campos inválidos"},
        {R"({"type":"welcome","session":5})", "mensagem \"welcome\" com campos inválidos"},
        {R"({"type":"welcome","session":")" + hex + R"(","agent":[]})", "mensagem \"welcome\" com campos inválidos"},
        {R"({"type":"info","busy":"yes"})", "mensagem \"info\" com campos inválidos"},
        {R"({"type":"progress","rxBytes":-1})", "mensagem \"progress\" com campos inválidos"},
        {R"({"type":"progress","rxBytes":18446744073709551616})", "mensagem \"progress\" com campos inválidos"},
        {R"({"type":"ready","udpPort":65536})", "mensagem \"ready\" com campos inválidos"},
        {R"({"type":"ready","maxConnections":1e300})", "mensagem \"ready\" com campos inválidos"},
        {R"({"type":"udpDone"})", "mensagem \"udpDone\" com campos inválidos"},
        {R"({"type":"udpDone","sent":1.5})", "mensagem \"udpDone\" com campos inválidos"},
        {R"({"type":"updateReady"})", "mensagem \"updateReady\" com campos inválidos"},
        {R"({"type":"updateDone","version":1})", "mensagem \"updateDone\" com campos inválidos"},
        {R"({"type":"result","rtt":[]})", "mensagem \"result\" com campos inválidos"},
        {R"({"type":"result","streams":{}})", "mensagem \"result\" com campos inválidos"},
        {R"({"type":"result","streams":[1]})", "mensagem \"result\" com campos inválidos"},
        {R"({"type":"loadStats","accepted":1.5})", "mensagem \"loadStats\" com campos inválidos"},
        {R"({"type":"loadStats","accepted":-3})", "mensagem \"loadStats\" com campos inválidos"},
        {R"({"type":"loadResult","cpu":3})", "mensagem \"loadResult\" com campos inválidos"},
        {R"({"type":"error","code":true})", "mensagem \"error\" com campos inválidos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf(c.text), c.detail);
    }
}

TEST(KVTPIncoming, PeerRepliesAndTheirRequiredMembers) {
    EXPECT_EQ(In::decode(R"({"type":"peerUdpSent","sent":10})"), (In::PeerUdpSent{10, false}));
    EXPECT_EQ(In::decode(R"({"type":"peerUdpSent","sent":10,"refused":true})"), (In::PeerUdpSent{10, true}));
    EXPECT_EQ(In::decode(R"({"type":"peerEchoReply","seq":4294967295,"rttNs":5})"),
              (In::PeerEchoReply{4294967295u, 5}));
    EXPECT_EQ(In::decode(R"({"type":"peerUdpProgress","bytes":100,"packets":2})"), (In::PeerUdpProgress{100, 2}));
    for (const char* t : {R"({"type":"peerClosed","x":[1]})", R"({"type":"peerTcpOpen","streams":"x"})",
                          R"({"type":"peerUdpRegistered","port":-1})"})
        EXPECT_NO_THROW((void)In::decode(t)) << t;
    EXPECT_EQ(In::decode(R"({"type":"peerCounters","rxBytes":1,"txBytes":0,"finished":2,"tcp":{"srttMs":0.5}})"),
              (PeerCounters{1, 0, {}, 2, {}, PeerCounters::TCP{{}, {}, {}, 0.5, {}}}));
    EXPECT_EQ(In::decode(R"({"type":"peerUdpLive","bytes":1,"packets":2,"unique":2,"maxSeq":4294967295})"),
              (PeerUDPLive{1, 2, 2, 4294967295u, {}}));
    EXPECT_EQ(In::decode(R"({"type":"peerUdpSummary","unique":1,"duplicates":0,"outOfOrder":0,"receivedMbps":9.5})"),
              (PeerUDPSummary{1, 0, 0, {}, {}, {}, 9.5, {}}));
    const auto ready = In::decode(
        R"({"type":"peerReady","cpuCount":8,"local":{"name":"eth0","ip":"10.0.0.2"},"loadCapacity":{"fileDescriptors":1,"ephemeralPorts":2,"maxConnections":3}})");
    ASSERT_TRUE(ready.get<PeerReady>());
    EXPECT_EQ(ready.get<PeerReady>()->cpuCount, 8);
    EXPECT_EQ(ready.get<PeerReady>()->local->name, "eth0");
    EXPECT_EQ(ready.get<PeerReady>()->loadCapacity, (PeerLoadCapacity{1, 2, 3}));
    EXPECT_EQ(
        In::decode(
            R"({"type":"peerLoadStarted","engine":1,"capacity":{"fileDescriptors":1,"ephemeralPorts":2,"maxConnections":3}})"),
        (In::PeerLoadStarted{1, PeerLoadCapacity{1, 2, 3}}));

    const struct {
        const char* text;
        const char* type;
    } bad[] = {
        {R"({"type":"peerEchoReply","seq":4294967296,"rttNs":5})", "peerEchoReply"},
        {R"({"type":"peerEchoReply","seq":1})", "peerEchoReply"},
        {R"({"type":"peerCounters","rxBytes":1,"txBytes":0})", "peerCounters"},
        {R"({"type":"peerUdpLive","bytes":1,"packets":2,"unique":2,"maxSeq":-1})", "peerUdpLive"},
        {R"({"type":"peerLoadStarted","engine":1,"capacity":{"fileDescriptors":1}})", "peerLoadStarted"},
        {R"({"type":"peerReady","loadCapacity":5})", "peerReady"},
        {R"({"type":"peerUdpSent","sent":1,"refused":1})", "peerUdpSent"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf(c.text), std::string("mensagem \"") + c.type + "\" com campos inválidos");
    }
}

TEST(KVTPIncoming, PeerMessageUnwrapsAndItsNestingIsBounded) {
    const auto got = In::decode(R"({"type":"peerMessage","message":{"type":"result","seconds":2}})");
    ASSERT_TRUE(got.get<In::PeerMessage>());
    const auto* inner = got.get<In::PeerMessage>()->message->get<In::TCPResult>();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->seconds, 2.0);
    EXPECT_EQ(*In::decode(R"({"type":"peerMessage","message":{"type":"whatever"}})").get<In::PeerMessage>()->message,
              KVTPIncoming(In::Unknown{"whatever"}));

    for (const char* t : {R"({"type":"peerMessage"})", R"({"type":"peerMessage","message":"x"})",
                          R"({"type":"peerMessage","message":[]})"})
        EXPECT_EQ(failureOf(t), "peerMessage sem \"message\"") << t;
    // A bad nested message fails with its own text.
    EXPECT_EQ(failureOf(R"({"type":"peerMessage","message":{"type":"udpDone"}})"),
              "mensagem \"udpDone\" com campos inválidos");

    auto nested = [](int levels) {
        std::string text = R"({"type":"started"})";
        for (int i = 0; i < levels; ++i) text = R"({"type":"peerMessage","message":)" + text + "}";
        return text;
    };
    EXPECT_NO_THROW((void)In::decode(nested(In::maxPeerNesting)));
    EXPECT_EQ(failureOf(nested(In::maxPeerNesting + 1)), "\"peerMessage\" aninhada em níveis demais");
    // A chain filling a whole frame is refused quickly, without deep recursion.
    std::string deep;
    while (deep.size() < 60'000) deep += R"({"type":"peerMessage","message":)";
    deep += R"({"type":"started"})" + std::string(deep.size() / 32, '}');
    EXPECT_EQ(failureOf(deep), "\"peerMessage\" aninhada em níveis demais");
    // Deep plain nesting anywhere is only JSON to skip or refuse.
    EXPECT_EQ(In::decode(R"({"type":"started","x":)" + std::string(30'000, '[') + std::string(30'000, ']') + "}"),
              KVTPIncoming(In::Started{}));
}
