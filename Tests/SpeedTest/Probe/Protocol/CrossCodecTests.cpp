// The client's codecs against the probe server's own: every request the
// client writes is parsed by the server into the equal request, and every
// message the server writes is decoded by the client into the equal message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"
#include "ProbeServer/Protocol/ControlFrame.hpp"
#include "ProbeServer/Protocol/DataHello.hpp"
#include "ProbeServer/Protocol/FrameDecoder.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/RequestParser.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPIncoming.hpp"
#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"

using namespace kestrava;
using O = KVTPOutgoing;
using In = KVTPIncoming;

namespace {

// The server's view of one client frame: it cuts it with its own frame decoder.
ProbeRequest serverParse(const O& message) {
    FrameDecoder decoder;
    decoder.append(message.frame());
    auto body = decoder.next();
    EXPECT_TRUE(body);
    EXPECT_EQ(decoder.pending(), 0u);
    auto parsed = RequestParser::parse(*body);
    if (auto* error = std::get_if<RequestError>(&parsed)) {
        ADD_FAILURE() << message.type() << ": " << error->code << " " << error->message;
        return {};
    }
    return std::get<ProbeRequest>(parsed);
}

In clientDecode(const JSON& message) {
    const Bytes frame = ServerMessage::frame(message);
    return In::decode(std::span(frame).subspan(ControlFrame::headerSize));
}

}  // namespace

TEST(CrossCodec, EveryClientRequestTheServerKnowsParsesEqual) {
    const std::string client = KVTP::clientDescription();
    EXPECT_EQ(serverParse(O::Hello{client}), (ProbeRequest{ProbeRequest::Hello{1, client}}));
    const struct {
        O::TCPTestDirection ours;
        TCPTestDirection theirs;
    } tcp[] = {{O::TCPTestDirection::download, TCPTestDirection::download},
               {O::TCPTestDirection::upload, TCPTestDirection::upload},
               {O::TCPTestDirection::bidir, TCPTestDirection::bidir}};
    for (const auto& d : tcp) {
        EXPECT_EQ(serverParse(O::TCP{d.ours, 32, 10.5}), (ProbeRequest{TCPParams{d.theirs, 32, 10.5}}));
        EXPECT_EQ(serverParse(O::TCP{d.ours, 1, 60}), (ProbeRequest{TCPParams{d.theirs, 1, 60}}));
    }
    EXPECT_EQ(serverParse(O::UDP{SpeedDirection::upload, 0.1, 64, 1}),
              (ProbeRequest{UDPParams{UDPTestDirection::upload, 0.1, 64, 1}}));
    EXPECT_EQ(serverParse(O::UDP{SpeedDirection::download, 1000, 1472, 30}),
              (ProbeRequest{UDPParams{UDPTestDirection::download, 1000, 1472, 30}}));
    EXPECT_EQ(serverParse(O::UdpDone{123456}), (ProbeRequest{ProbeRequest::UdpDone{123456}}));
    EXPECT_EQ(serverParse(O::Load{600}), (ProbeRequest{ProbeRequest::Load{600}}));
    EXPECT_EQ(serverParse(O::Info{}), (ProbeRequest{ProbeRequest::Info{}}));
    EXPECT_EQ(serverParse(O::Stop{}), (ProbeRequest{ProbeRequest::Stop{}}));
    EXPECT_EQ(serverParse(O::Keepalive{}), (ProbeRequest{ProbeRequest::Keepalive{}}));

    // Peer requests reach the server's relay untouched.
    const O peers[] = {O::PeerOpen{"127.0.0.1", 47474},
                       O::wrapped(O::UDP{}),
                       O::PeerClose{},
                       O::PeerTcp{},
                       O::PeerTcpStop{},
                       O::PeerEcho{7, 16},
                       O::PeerUdpSend{47474, 1, 64, 1},
                       O::PeerUdpRecv{64, 10},
                       O::PeerUdpRegister{47474},
                       O::PeerUdpFinish{},
                       O::PeerLoadStart{1, 2, 5, 5, 10},
                       O::PeerLoadPlan{1, load::LoadPlan::churn(5, 0, 0)},
                       O::PeerLoadSnapshot{1},
                       O::PeerLoadStop{1}};
    for (const auto& p : peers) {
        const auto frame = p.frame();
        EXPECT_EQ(serverParse(p), (ProbeRequest{ProbeRequest::Peer{Bytes(frame.begin() + 4, frame.end())}}))
            << p.type();
    }
}

TEST(CrossCodec, EveryServerMessageDecodesEqual) {
    const SessionToken token = SessionToken::random();
    ProbeHostInfo host;
    host.name = "Sala 3";
    host.os = "Debian GNU/Linux 12";
    host.cpuModel = "Test CPU";
    host.cpuCount = 8;
    host.version = "9.9.9";
    host.load = ProbeLoadCapability{20000, 1024};
    host.peer = true;
    ProbeHostInfo::Interface eth;
    eth.bsdName = "eth0";
    eth.displayName = "Ethernet";
    eth.ip = IPv4Address(192, 168, 1, 20);
    eth.prefix = 24;
    eth.mac = "aa:bb:cc:dd:ee:ff";
    eth.linkMbps = 1000;
    eth.kind = ProbeHostInfo::Interface::Kind::ethernet;
    eth.up = true;
    host.interfaces = {eth};

    // The agent as the client reads it, member by member.
    In::ProbeInfo agent = nlohmann::json::parse(host.json().text()).get<In::ProbeInfo>();
    EXPECT_EQ(agent.name, "Sala 3");
    EXPECT_EQ(agent.version, "9.9.9");
    EXPECT_EQ(agent.cpuCount, 8);
    ASSERT_EQ(agent.interfaces.size(), 1u);
    EXPECT_EQ(agent.interfaces[0].ip, "192.168.1.20");
    EXPECT_TRUE(agent.supportsLoad());
    EXPECT_TRUE(agent.supportsPeer());
    EXPECT_TRUE(agent.supportsLargeEcho());

    const auto welcome = clientDecode(ServerMessage::welcome(token, host.json()));
    ASSERT_TRUE(welcome.get<In::Welcome>());
    EXPECT_EQ(welcome.get<In::Welcome>()->session.description(), token.description());
    EXPECT_EQ(welcome.get<In::Welcome>()->session.bytes, token.bytes());
    EXPECT_EQ(welcome.get<In::Welcome>()->probe, agent);

    EXPECT_EQ(clientDecode(ServerMessage::info(host.json(), true)), (In::Info{agent, true}));
    EXPECT_EQ(clientDecode(ServerMessage::info(host.json(), false)), (In::Info{agent, false}));
    EXPECT_EQ(clientDecode(ServerMessage::ready()), (In::Ready{}));
    EXPECT_EQ(clientDecode(ServerMessage::ready(47474)), (In::Ready{47474}));
    EXPECT_EQ(clientDecode(ServerMessage::readyLoad(20000)), (In::LoadReady{20000}));
    EXPECT_EQ(clientDecode(ServerMessage::busy("ocupado")), (In::Busy{"ocupado"}));
    EXPECT_EQ(clientDecode(ServerMessage::error("limits", "fora")), (In::Error{"limits", "fora"}));
    EXPECT_EQ(clientDecode(ServerMessage::started()), (In::Started{}));
    EXPECT_EQ(clientDecode(ServerMessage::progress(1.25, 10, 20, 33.3)), (In::Progress{1.25, 10, 20, 33.3}));
    EXPECT_EQ(clientDecode(ServerMessage::progress(2, 0, 18446744073709551615ull, std::nullopt)),
              (In::Progress{2, 0, 18446744073709551615ull, std::nullopt}));
    EXPECT_EQ(clientDecode(ServerMessage::udpDone(4000, true)), (In::UdpDone{4000}));

    TCPResultReport report;
    report.seconds = 10.002;
    report.rxBytes = 1;
    report.txBytes = 123456789012;
    report.retransmitPackets = 4;
    report.retransmitBytes = 5792;
    report.rttMinMs = 0.25;
    report.rttAvgMs = 1.5;
    report.cpuAvg = 12.5;
    report.cpuMax = 40;
    report.streams = {{0, DataDirection::download, 0, 100, 2, 2896, 0.75},
                      {1, DataDirection::upload, 50, 0, {}, {}, {}}};
    In::TCPResult expected;
    expected.seconds = 10.002;
    expected.rxBytes = 1;
    expected.txBytes = 123456789012;
    expected.retransmits = In::TCPResult::Retransmits{4, 5792};
    expected.rtt = In::TCPResult::RTT{0.25, 1.5};
    expected.cpu = In::TCPResult::CPU{12.5, 40};
    expected.streams = std::vector<In::TCPResult::Stream>{{0, 0, 0, 100, 2, 0.75}, {1, 1, 50, 0, {}, {}}};
    const auto tcp = clientDecode(ServerMessage::tcpResult(report));
    ASSERT_TRUE(tcp.get<In::TCPResult>()) << ServerMessage::tcpResult(report).text();
    const auto& got = *tcp.get<In::TCPResult>();
    EXPECT_EQ(got.seconds, expected.seconds);
    EXPECT_EQ(got.rxBytes, expected.rxBytes);
    EXPECT_EQ(got.txBytes, expected.txBytes);
    EXPECT_EQ(got.retransmits, expected.retransmits);
    EXPECT_EQ(got.rtt, expected.rtt);
    EXPECT_EQ(got.cpu, expected.cpu);
    EXPECT_EQ(got.streams, expected.streams);

    UDPSummary summary{1000, 990, 10, 2, 3, 0.1234, 5.001, 9.876};
    EXPECT_EQ(clientDecode(ServerMessage::udpResult(UDPTestDirection::download, summary, false)),
              (In::UDPResult{"download", 1000, 990, 10, 2, 3, 0.1234, 5.001, 9.876}));
    EXPECT_EQ(clientDecode(ServerMessage::udpResult(UDPTestDirection::upload, UDPSummary{}, true)),
              (In::UDPResult{"upload", 0, 0, 0, 0, 0, {}, {}, {}}));

    LoadCounters counters{5, 9, 100, 2, 95, 1, 50, 4096, 8192};
    EXPECT_EQ(clientDecode(ServerMessage::loadStats(1.5, counters, 20.5, 64.2)),
              (ProbeLoadCounters{1.5, 5, 9, 100, 2, 95, 1, 50, 4096, 8192, 20.5, 64.2}));
    EXPECT_EQ(clientDecode(ServerMessage::loadStats(0, LoadCounters{}, std::nullopt, std::nullopt)),
              (ProbeLoadCounters{0.0, 0, 0, 0u, 0u, 0u, 0u, 0u, 0u, 0u, std::nullopt, std::nullopt}));
    for (const char* reason : {"client", "lost", "time", "probe"}) {
        const auto result =
            clientDecode(ServerMessage::loadResult(reason, 30.25, counters, ServerMessage::CPUSummary{10.5, 90}));
        ASSERT_TRUE(result.get<ProbeLoadResult>()) << reason;
        EXPECT_EQ(*result.get<ProbeLoadResult>(),
                  (ProbeLoadResult{reason, 30.25, 9, 100, 2, 95, 1, 50, 4096, 8192, ProbeLoadResult::CPU{10.5, 90.0}}));
        EXPECT_TRUE(result.get<ProbeLoadResult>()->endReason()) << reason;
    }
}

TEST(CrossCodec, TheDataOpeningIsTheServersDataHello) {
    KVTPSession session;
    for (std::size_t i = 0; i < 16; ++i) session.bytes[i] = static_cast<std::uint8_t>(0xF0 + i);
    for (auto [direction, theirs] : {std::pair{SpeedDirection::download, DataDirection::download},
                                     std::pair{SpeedDirection::upload, DataDirection::upload}}) {
        for (std::uint16_t stream : {0, 258, 65535}) {
            const auto bytes = KVTPPreamble::data(session, direction, stream);
            ASSERT_EQ(bytes.size(), 28u);
            EXPECT_TRUE(std::equal(KVTPServer::preamble.begin(), KVTPServer::preamble.end(), bytes.begin()));
            EXPECT_EQ(bytes[8], 'D');
            auto hello = DataHello::parse(std::span(bytes).subspan(9));
            ASSERT_TRUE(hello);
            EXPECT_EQ(hello->session, SessionToken::load(session.bytes.data()));
            EXPECT_EQ(hello->direction, theirs);
            EXPECT_EQ(hello->stream, stream);
        }
    }
}
