#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Protocol/UDPTestPacket.hpp"

using namespace kestrava;

namespace {

std::string text(const JSON& message) { return message.text(); }

LoadCounters sampleCounters() {
    LoadCounters c;
    c.active = 120;
    c.peak = 250;
    c.accepted = 1000;
    c.rejected = 3;
    c.closedByClient = 870;
    c.dropped = 7;
    c.requests = 123456;
    c.rxBytes = 9876543210ull;
    c.txBytes = 18446744073709551615ull;
    return c;
}

}  // namespace

TEST(ServerMessage, SessionMessages) {
    const JSON agent = JSON::object({{"name", JSON::string("Sala 2")}, {"port", JSON::integer(47474)}});
    EXPECT_EQ(
        text(ServerMessage::welcome(SessionToken{1, 2}, agent)),
        R"({"type":"welcome","protocol":1,"session":"00000000000000010000000000000002","agent":{"name":"Sala 2","port":47474}})");
    EXPECT_EQ(text(ServerMessage::info(agent, true)),
              R"({"type":"info","agent":{"name":"Sala 2","port":47474},"busy":true})");
    EXPECT_EQ(text(ServerMessage::info(JSON::object({}), false)), R"({"type":"info","agent":{},"busy":false})");
    EXPECT_EQ(text(ServerMessage::ready()), R"({"type":"ready"})");
    EXPECT_EQ(text(ServerMessage::ready(std::uint16_t{47474})), R"({"type":"ready","udpPort":47474})");
    EXPECT_EQ(text(ServerMessage::readyLoad(5000)), R"({"type":"ready","maxConnections":5000})");
    EXPECT_EQ(text(ServerMessage::busy("Ocupado com um teste TCP de \"Mac\".")),
              R"({"type":"busy","message":"Ocupado com um teste TCP de \"Mac\"."})");
    EXPECT_EQ(text(ServerMessage::error("limits", "streams = 33 fora do limite (1 a 32).")),
              R"({"type":"error","code":"limits","message":"streams = 33 fora do limite (1 a 32)."})");
    EXPECT_EQ(text(ServerMessage::started()), R"({"type":"started"})");
    EXPECT_EQ(text(ServerMessage::progress(1.25049, 1000, 0, std::nullopt)),
              R"({"type":"progress","t":1.25,"rxBytes":1000,"txBytes":0})");
    EXPECT_EQ(text(ServerMessage::progress(2, 5, 6, 37.25)),
              R"({"type":"progress","t":2,"rxBytes":5,"txBytes":6,"cpu":37.2})");
}

TEST(ServerMessage, TCPResultVariants) {
    TCPResultReport bare;
    bare.seconds = 10.0004;
    bare.rxBytes = 0;
    bare.txBytes = 1250000000;
    EXPECT_EQ(text(ServerMessage::tcpResult(bare)),
              R"({"type":"result","seconds":10,"rxBytes":0,"txBytes":1250000000,"streams":[]})");

    TCPResultReport onlyAvg = bare;
    onlyAvg.rttAvgMs = 0.8126;
    onlyAvg.cpuAvg = 12;  // no max: no "cpu"
    EXPECT_EQ(text(ServerMessage::tcpResult(onlyAvg)),
              R"({"type":"result","seconds":10,"rxBytes":0,"txBytes":1250000000,"rtt":{"avgMs":0.813},"streams":[]})");

    TCPResultReport onlyBytes = bare;
    onlyBytes.retransmitBytes = 2896;
    onlyBytes.rttMinMs = 0.1;
    EXPECT_EQ(
        text(ServerMessage::tcpResult(onlyBytes)),
        R"({"type":"result","seconds":10,"rxBytes":0,"txBytes":1250000000,"retransmits":{"bytes":2896},"rtt":{"minMs":0.1},"streams":[]})");

    TCPResultReport full;
    full.seconds = 5.12345;
    full.rxBytes = 300;
    full.txBytes = 400;
    full.retransmitPackets = 2;
    full.retransmitBytes = 2896;
    full.rttMinMs = 0.25;
    full.rttAvgMs = 1.5;
    full.cpuAvg = 23.46;
    full.cpuMax = 80;
    full.stopped = true;
    full.streams.push_back({0, DataDirection::download, 0, 400, 2, 2896, 1.2345});
    full.streams.push_back({1, DataDirection::upload, 300, 0, std::nullopt, std::nullopt, std::nullopt});
    full.streams.push_back({2, DataDirection::upload, 1, 0, std::nullopt, 7, std::nullopt});
    EXPECT_EQ(
        text(ServerMessage::tcpResult(full)),
        R"({"type":"result","seconds":5.123,"rxBytes":300,"txBytes":400,)"
        R"("retransmits":{"packets":2,"bytes":2896},"rtt":{"minMs":0.25,"avgMs":1.5},"cpu":{"avg":23.5,"max":80},)"
        R"("streams":[{"stream":0,"direction":0,"rxBytes":0,"txBytes":400,"retransmitPackets":2,"retransmitBytes":2896,"rttMs":1.234},)"
        R"({"stream":1,"direction":1,"rxBytes":300,"txBytes":0},)"
        R"({"stream":2,"direction":1,"rxBytes":1,"txBytes":0,"retransmitBytes":7}],"stopped":true})");
}

TEST(ServerMessage, UDPMessages) {
    UDPSummary summary{1000, 990, 10, 2, 3, 0.12345, 2.9996, 9.87654};
    EXPECT_EQ(text(ServerMessage::udpResult(UDPTestDirection::upload, summary, false)),
              R"({"type":"udpResult","direction":"upload","sent":1000,"received":990,"lost":10,"duplicates":2,)"
              R"("outOfOrder":3,"jitterMs":0.1235,"seconds":3,"mbps":9.877})");
    summary.jitterMs = 0.5;
    summary.seconds.reset();
    summary.mbps.reset();
    EXPECT_EQ(text(ServerMessage::udpResult(UDPTestDirection::download, summary, true)),
              R"({"type":"udpResult","direction":"download","sent":1000,"received":990,"lost":10,"duplicates":2,)"
              R"("outOfOrder":3,"jitterMs":0.5,"stopped":true})");
    EXPECT_EQ(
        text(ServerMessage::udpResult(UDPTestDirection::upload, UDPSummary{}, false)),
        R"({"type":"udpResult","direction":"upload","sent":0,"received":0,"lost":0,"duplicates":0,"outOfOrder":0})");
    EXPECT_EQ(text(ServerMessage::udpDone(8000, true)), R"({"type":"udpDone","sent":8000,"stopped":true})");
    EXPECT_EQ(text(ServerMessage::udpDone(8000, false)), R"({"type":"udpDone","sent":8000})");
}

TEST(ServerMessage, LoadMessages) {
    const LoadCounters c = sampleCounters();
    const std::string totals =
        R"("accepted":1000,"rejected":3,"closedByClient":870,"dropped":7,"requests":123456,"rxBytes":9876543210,"txBytes":18446744073709551615)";
    EXPECT_EQ(
        text(ServerMessage::loadStats(12.3456, c, 41.26, 512.04)),
        R"({"type":"loadStats","t":12.346,"active":120,"peakActive":250,)" + totals + R"(,"cpu":41.3,"memoryMB":512})");
    EXPECT_EQ(text(ServerMessage::loadStats(0, c, std::nullopt, std::nullopt)),
              R"({"type":"loadStats","t":0,"active":120,"peakActive":250,)" + totals + "}");
    EXPECT_EQ(text(ServerMessage::loadResult("time", 60.0001, c, ServerMessage::CPUSummary{33.33, 99.96})),
              R"({"type":"loadResult","reason":"time","seconds":60,"peakActive":250,)" + totals +
                  R"(,"cpu":{"avg":33.3,"max":100}})");
    EXPECT_EQ(text(ServerMessage::loadResult("client", 1.5, c, std::nullopt)),
              R"({"type":"loadResult","reason":"client","seconds":1.5,"peakActive":250,)" + totals + "}");
}

TEST(ServerMessage, FramesAreLengthPrefixedAndParseBack) {
    const Bytes frame = ServerMessage::frame(ServerMessage::ready());
    const std::string body = R"({"type":"ready"})";
    ASSERT_EQ(frame.size(), 4 + body.size());
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[3], body.size());
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), body);

    // Any ordinary parser reads what we write, control bytes and accents included.
    const JSON tricky = ServerMessage::error("invalid", std::string("Tipo \"x\\y\"\n\t\x01 não"));
    const Bytes f = ServerMessage::frame(tricky);
    const auto parsed = nlohmann::json::parse(f.begin() + 4, f.end());
    EXPECT_EQ(parsed["message"], std::string("Tipo \"x\\y\"\n\t\x01 não"));
}

TEST(ServerMessage, FrameOfATenByteText) {
    const Bytes frame = ServerMessage::frame(JSON::object({{"type", JSON::integer(1)}}));
    ASSERT_EQ(frame.size(), 14u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 0, 0, 0x0A}));
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), R"({"type":1})");
}

TEST(ServerMessage, FiguresThatAreNotFiniteAreWrittenAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LoadCounters c;
    const std::string stats = ServerMessage::loadStats(inf, c, nan, -inf).text();
    EXPECT_EQ(stats, R"({"type":"loadStats","t":0,"active":0,"peakActive":0,"accepted":0,"rejected":0,)"
                     R"("closedByClient":0,"dropped":0,"requests":0,"rxBytes":0,"txBytes":0,"cpu":0,"memoryMB":0})");
    UDPSummary s;
    s.jitterMs = nan;
    s.mbps = inf;
    const std::string udp = ServerMessage::udpResult(UDPTestDirection::upload, s, false).text();
    EXPECT_EQ(udp.find("nan"), std::string::npos);
    EXPECT_EQ(udp.find("inf"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::accept(udp));
}

TEST(UDPTestPacket, LayoutAndParsing) {
    const UDPTestPacket packet{SessionToken{0x0102030405060708ull, 0x090A0B0C0D0E0F10ull}, 0xA1B2C3D4u,
                               0x1122334455667788ull};
    const Bytes wire = packet.bytes(40);
    const Bytes expected{'K',  'V',  'Q',  'U',  1,  2,  3,    4,    5,    6,    7,    8,    9,    10,
                         11,   12,   13,   14,   15, 16, 0xA1, 0xB2, 0xC3, 0xD4, 0x11, 0x22, 0x33, 0x44,
                         0x55, 0x66, 0x77, 0x88, 0,  0,  0,    0,    0,    0,    0,    0};
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(UDPTestPacket::parse(wire), packet);
    EXPECT_EQ(UDPTestPacket::parse(ByteView(wire.data(), 32)), packet);
    EXPECT_EQ(packet.bytes(10).size(), 32u);
    EXPECT_FALSE(UDPTestPacket::parse(ByteView(wire.data(), 31)));
    Bytes wrongTag = wire;
    wrongTag[3] = 'E';
    EXPECT_FALSE(UDPTestPacket::parse(wrongTag));
}
