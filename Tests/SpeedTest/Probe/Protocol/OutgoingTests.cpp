#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"

using namespace kestrava;
using O = KVTPOutgoing;

TEST(KVTPOutgoing, EveryMessageWritesEveryKeySorted) {
    using load::LoadPlan;
    using load::LoadTraffic;
    const struct {
        KVTPOutgoing message;
        const char* text;
    } cases[] = {
        {O::Hello{""}, R"({"client":"","protocol":1,"type":"hello"})"},
        {O::TCP{O::TCPTestDirection::bidir, 4, 10.5},
         R"({"direction":"bidir","duration":10.5,"streams":4,"type":"tcp"})"},
        {O::UDP{SpeedDirection::upload, 50, 1200, 5.5},
         R"({"direction":"upload","duration":5.5,"packetSize":1200,"rateMbps":50.0,"type":"udp"})"},
        {O::UdpDone{4000}, R"({"sent":4000,"type":"udpDone"})"},
        {O::Load{600}, R"({"maxSeconds":600,"type":"load"})"},
        {O::Update{"1.4.0", "linux", 1024, "ab", "cd"},
         R"({"platform":"linux","sha256":"ab","signature":"cd","size":1024,"type":"update","version":"1.4.0"})"},
        {O::UpdateChunk{65536, "QUJD"}, R"({"data":"QUJD","offset":65536,"type":"updateChunk"})"},
        {O::PeerOpen{"10.0.0.9", 47474}, R"({"host":"10.0.0.9","port":47474,"type":"peerOpen"})"},
        {O::wrapped(O::Keepalive{}), R"({"message":{"type":"keepalive"},"type":"peerSend"})"},
        {O::wrapped(O::wrapped(O::Stop{})),
         R"({"message":{"message":{"type":"stop"},"type":"peerSend"},"type":"peerSend"})"},
        {O::PeerTcp{SpeedDirection::download, 8}, R"({"direction":"download","streams":8,"type":"peerTcp"})"},
        {O::PeerEcho{4294967295u, 16}, R"({"seq":4294967295,"size":16,"type":"peerEcho"})"},
        {O::PeerUdpSend{47474, 2.5, 1200, 5},
         R"({"duration":5.0,"packetSize":1200,"port":47474,"rateMbps":2.5,"type":"peerUdpSend"})"},
        {O::PeerUdpRecv{1200, 3000}, R"({"expected":3000,"packetSize":1200,"type":"peerUdpRecv"})"},
        {O::PeerUdpRegister{5000}, R"({"port":5000,"type":"peerUdpRegister"})"},
        {O::PeerLoadStart{2, 4, 5, 5.5, 10},
         R"({"acceptTimeout":5.5,"connectTimeout":5.0,"engine":2,"stallTimeout":10.0,"type":"peerLoadStart","workerThreads":4})"},
        {O::PeerLoadPlan{1, LoadPlan::concurrent(10, 50, LoadTraffic::stream(load::LoadStreamDirection::upload, 256))},
         R"({"engine":1,"plan":{"connections":10,"kind":"concurrent","openPerSecond":50.0,"traffic":{"direction":"upload","kbpsPerConnection":256,"kind":"stream"}},"type":"peerLoadPlan"})"},
        {O::PeerLoadSnapshot{3}, R"({"engine":3,"type":"peerLoadSnapshot"})"},
        {O::PeerLoadStop{3}, R"({"engine":3,"type":"peerLoadStop"})"},
        {O::Stop{}, R"({"type":"stop"})"},
        {O::Info{}, R"({"type":"info"})"},
        {O::Keepalive{}, R"({"type":"keepalive"})"},
        {O::PeerClose{}, R"({"type":"peerClose"})"},
        {O::PeerTcpStop{}, R"({"type":"peerTcpStop"})"},
        {O::PeerUdpFinish{}, R"({"type":"peerUdpFinish"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto frame = c.message.frame();
        EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), c.text);
        const std::uint32_t n = (std::uint32_t{frame[0]} << 24) | (frame[1] << 16) | (frame[2] << 8) | frame[3];
        EXPECT_EQ(n, frame.size() - 4);
    }
}

TEST(KVTPOutgoing, OriginRequestsAreTheUnwrappedOnes) {
    const KVTPOutgoing wrappedKinds[] = {O::Hello{"x"}, O::TCP{},         O::UDP{},  O::UdpDone{}, O::Load{},
                                         O::Update{},   O::UpdateChunk{}, O::Stop{}, O::Info{},    O::Keepalive{}};
    for (const auto& m : wrappedKinds) EXPECT_FALSE(m.isOriginRequest()) << m.type();
    const KVTPOutgoing originKinds[] = {
        O::PeerOpen{},     O::wrapped(O::Stop{}), O::PeerTcp{},       O::PeerEcho{},     O::PeerUdpSend{},
        O::PeerUdpRecv{},  O::PeerUdpRegister{},  O::PeerLoadStart{}, O::PeerLoadPlan{}, O::PeerLoadSnapshot{},
        O::PeerLoadStop{}, O::PeerClose{},        O::PeerTcpStop{},   O::PeerUdpFinish{}};
    for (const auto& m : originKinds) EXPECT_TRUE(m.isOriginRequest()) << m.type();
}

TEST(KVTPOutgoing, EqualityLooksThroughTheWrapping) {
    EXPECT_EQ(O::wrapped(O::Stop{}), O::wrapped(O::Stop{}));
    EXPECT_NE(O::wrapped(O::Stop{}), O::wrapped(O::Info{}));
    EXPECT_NE(KVTPOutgoing(O::TCP{O::TCPTestDirection::upload, 1, 1}),
              KVTPOutgoing(O::TCP{O::TCPTestDirection::upload, 2, 1}));
}

TEST(KVTPOutgoing, AFigureJSONCannotHoldIsRefusedNotWrittenAsNull) {
    EXPECT_THROW((void)KVTPOutgoing(O::TCP{O::TCPTestDirection::download, 1, std::nan("")}).frame(),
                 std::invalid_argument);
    EXPECT_THROW((void)KVTPOutgoing(O::PeerUdpSend{1, INFINITY, 64, 1}).frame(), std::invalid_argument);
    EXPECT_EQ(outgoingTCPDirection("bidir"), O::TCPTestDirection::bidir);
    EXPECT_FALSE(outgoingTCPDirection("Bidir"));
}
