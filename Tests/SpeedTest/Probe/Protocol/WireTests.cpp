#include <gtest/gtest.h>

#include <vector>

#include "SpeedTest/Probe/Protocol/KVTP.hpp"
#include "SpeedTest/Probe/Protocol/KVTPDatagrams.hpp"
#include "SpeedTest/Probe/Protocol/KVTPOutgoing.hpp"
#include "SpeedTest/Probe/Protocol/KVTPPreamble.hpp"
#include "SpeedTest/Probe/Protocol/KVTPSession.hpp"

using namespace kestrava;
using Bytes = std::vector<std::uint8_t>;

TEST(KVTPSession, HexOfEitherCaseAndNothingElse) {
    const std::string lower = "00112233445566778899aabbccddeeff";
    auto a = KVTPSession::fromHex(lower);
    auto b = KVTPSession::fromHex("00112233445566778899AABBCCDDEEFF");
    auto c = KVTPSession::fromHex("00112233445566778899aAbBcCdDeEfF");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
    EXPECT_EQ(a->bytes[10], 0xAA);
    EXPECT_EQ(b->description(), lower);
    for (const char* bad :
         {"00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0", "00112233445566778899aabbccddeefg",
          "00112233445566778899aabbccddee f", "+0112233445566778899aabbccddeeff", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KVTPSession::fromHex(bad));
    }
}

namespace {
Bytes echo(std::size_t size, KVTP::Tag tag = KVTP::echoMagic) {
    Bytes b(size, 0xEE);
    for (std::size_t i = 0; i < 4 && i < size; ++i) b[i] = tag[i];
    if (size >= 16) {
        kvtp::BigEndian::write(std::uint32_t{0xDEADBEEF}, b, 4);
        kvtp::BigEndian::write(std::uint64_t{0x0102030405060708}, b, 8);
    }
    return b;
}
}  // namespace

TEST(KVTPDatagrams, EchoRepliesOf16To64BytesWithTheirTag) {
    for (std::size_t size : {16u, 40u, 64u}) {
        auto got = KVTPEcho::parse(echo(size));
        ASSERT_TRUE(got) << size;
        EXPECT_EQ(got->seq, 0xDEADBEEFu);
        EXPECT_EQ(got->sentNs, 0x0102030405060708u);
    }
    EXPECT_FALSE(KVTPEcho::parse(echo(15)));
    EXPECT_FALSE(KVTPEcho::parse(echo(65)));
    EXPECT_FALSE(KVTPEcho::parse(echo(16, KVTP::udpMagic)));
    EXPECT_FALSE(KVTPEcho::parse({}));
}

TEST(KVTPDatagrams, TestPacketsCheckTheSessionOnlyWhenOneIsGiven) {
    KVTPSession session;
    for (std::size_t i = 0; i < 16; ++i) session.bytes[i] = static_cast<std::uint8_t>(i + 1);
    Bytes packet(32, 0);
    std::copy(KVTP::udpMagic.begin(), KVTP::udpMagic.end(), packet.begin());
    std::copy(session.bytes.begin(), session.bytes.end(), packet.begin() + 4);
    kvtp::BigEndian::write(std::uint32_t{77}, packet, 20);
    kvtp::BigEndian::write(std::uint64_t{123456789}, packet, 24);

    auto got = KVTPUDPPacket::parse(packet, session);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (KVTPDatagram{77, 123456789}));
    EXPECT_FALSE(KVTPUDPPacket::parse(std::span(packet).first(31), session));

    Bytes other = packet;
    other[12] ^= 1;
    EXPECT_FALSE(KVTPUDPPacket::parse(other, session));
    EXPECT_TRUE(KVTPUDPPacket::parse(other, std::nullopt));
    other[0] = 'X';
    EXPECT_FALSE(KVTPUDPPacket::parse(other, std::nullopt));
}

TEST(KVTPPreamble, DataOpeningIs28Bytes) {
    KVTPSession session;
    session.bytes.fill(0xAB);
    const Bytes got = KVTPPreamble::data(session, SpeedDirection::upload, 258);
    ASSERT_EQ(got.size(), 28u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + 9), "KVTP/1\r\nD");
    EXPECT_EQ(Bytes(got.begin() + 9, got.begin() + 25), Bytes(16, 0xAB));
    EXPECT_EQ(Bytes(got.begin() + 25, got.end()), (Bytes{1, 1, 2}));
    EXPECT_EQ(KVTPPreamble::data(session, SpeedDirection::download, 0)[25], 0);
    EXPECT_EQ(KVTPPreamble::opening('C'), (Bytes{'K', 'V', 'T', 'P', '/', '1', '\r', '\n', 'C'}));
}

TEST(KVTP, ClientDescriptionNamesLinux) {
    EXPECT_EQ(KVTP::clientDescription("2.1.0", "6.1.0-18-amd64"), "Kestrava 2.1.0 (Linux 6.1.0-18-amd64)");
    EXPECT_EQ(KVTP::clientDescription("", "6.1.0"), "Kestrava 1.0 (Linux 6.1.0)");
    EXPECT_EQ(KVTP::clientDescription("2.0", ""), "Kestrava 2.0 (Linux)");
    const std::string live = KVTP::clientDescription();
    EXPECT_TRUE(live.starts_with("Kestrava ")) << live;
    EXPECT_NE(live.find(" (Linux "), std::string::npos) << live;
    EXPECT_TRUE(live.ends_with(")")) << live;
}

TEST(KVTP, Limits) {
    EXPECT_EQ(KVTP::Limits::streams.clamp(40), 32);
    EXPECT_EQ(KVTP::Limits::udpPacketSize.clamp(10), 64);
    EXPECT_TRUE(KVTP::Limits::udpRateMbps.contains(0.1));
    EXPECT_FALSE(KVTP::Limits::tcpDuration.contains(60.5));
}

TEST(KVTPFrame, StopIsFifteenBytesBehindItsLength) {
    const Bytes frame = KVTPOutgoing(KVTPOutgoing::Stop{}).frame();
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0, 0, 0, 15}));
    EXPECT_EQ(std::string(frame.begin() + 4, frame.end()), R"({"type":"stop"})");
}
