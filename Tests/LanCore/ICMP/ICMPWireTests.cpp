#include "LanCore/ICMP/ICMPEngine.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace kestrava {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ICMPEngine::ParsedPacket::Kind;

TEST(ICMPWire, EchoRequestSizes) {
    struct Row {
        int payload;
        std::size_t size;
    } rows[] = {{0, 16}, {1, 16}, {8, 16}, {-5, 16}, {9, 17}, {56, 64}, {1472, 1480}};
    for (const auto& r : rows) {
        const auto m = ICMPEngine::makeEchoRequest(0xBEEF, 0x0102, r.payload);
        ASSERT_EQ(m.size(), r.size) << r.payload;
        EXPECT_EQ(m[0], 8);
        EXPECT_EQ(m[1], 0);
        EXPECT_EQ(m[4], 0xBE);
        EXPECT_EQ(m[5], 0xEF);
        EXPECT_EQ(m[6], 0x01);
        EXPECT_EQ(m[7], 0x02);
        EXPECT_EQ(SocketSupport::internetChecksum(m), 0) << r.payload;
    }
}

TEST(ICMPWire, PatternAndTimestamp) {
    const std::uint64_t before = nanosecondsOf(UptimeClock::now());
    const auto m = ICMPEngine::makeEchoRequest(1, 1, 56);
    const std::uint64_t after = nanosecondsOf(UptimeClock::now());
    for (std::size_t k = 16; k < 64; ++k) EXPECT_EQ(m[k], k) << k;
    EXPECT_EQ(m[16], 0x10);
    EXPECT_EQ(m[63], 0x3F);
    std::uint64_t stamp = 0;
    for (int i = 8; i < 16; ++i) stamp = (stamp << 8) | m[i];
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    const auto big = ICMPEngine::makeEchoRequest(1, 1, 600);
    EXPECT_EQ(big[256], 0);  // k modulo 256
    EXPECT_EQ(big[300], 300 % 256);
}

Bytes ipHeader(std::uint8_t ttl) {
    Bytes h(20, 0);
    h[0] = 0x45;
    h[8] = ttl;
    h[9] = 1;
    return h;
}

Bytes echoReply(std::uint16_t id, std::uint16_t seq) {
    return {0, 0, 0, 0, std::uint8_t(id >> 8), std::uint8_t(id), std::uint8_t(seq >> 8), std::uint8_t(seq), 1, 2, 3, 4,
            5, 6, 7, 8};
}

// An error message quoting the IP header and the first 8 bytes of our request.
Bytes errorMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
                   std::uint8_t quotedType = 8) {
    Bytes m = {type, code, 0, 0, 0, 0, 0, 0};
    const Bytes quotedIp = ipHeader(1);
    m.insert(m.end(), quotedIp.begin(), quotedIp.end());
    Bytes quoted = ICMPEngine::makeEchoRequest(id, seq, 8);
    quoted[0] = quotedType;
    m.insert(m.end(), quoted.begin(), quoted.begin() + 8);
    return m;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes cut(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

TEST(ICMPWire, ParseTable) {
    const std::uint16_t id = 0x1234;
    using P = ICMPEngine::ParsedPacket;
    struct Row {
        const char* name;
        Bytes packet;
        std::optional<P> want;
    } rows[] = {
        {"reply with IP header", concat(ipHeader(57), echoReply(id, 9)), P{Kind::echoReply, 0, 9, 57}},
        {"reply without IP header", echoReply(id, 9), P{Kind::echoReply, 0, 9, 0}},
        {"reply of another engine", echoReply(0x4321, 9), std::nullopt},
        {"short reply", Bytes{0, 0, 0, 0, 0x12, 0x34, 0}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"header only", ipHeader(64), std::nullopt},
        {"echo request", ICMPEngine::makeEchoRequest(id, 3, 8), std::nullopt},
        {"time exceeded", concat(ipHeader(250), errorMessage(11, 0, id, 7)), P{Kind::timeExceeded, 0, 7, 250}},
        {"time exceeded bare", errorMessage(11, 0, id, 7), P{Kind::timeExceeded, 0, 7, 0}},
        {"unreachable code 3", concat(ipHeader(60), errorMessage(3, 3, id, 8)), P{Kind::unreachable, 3, 8, 60}},
        {"error of another engine", errorMessage(3, 1, 0x9999, 8), std::nullopt},
        {"error quoting a reply", errorMessage(11, 0, id, 7, 0), std::nullopt},
        {"error quoting nothing", concat(ipHeader(64), Bytes{11, 0, 0, 0, 0, 0, 0, 0}), std::nullopt},
        {"error with cut quote", cut(errorMessage(11, 0, id, 7), 1), std::nullopt},
        {"redirect", errorMessage(5, 0, id, 7), std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(ICMPEngine::parse(r.packet, id), r.want) << r.name;

    // Only the headers count, so a long answer is matched from its first bytes.
    Bytes longReply = concat(ipHeader(33), echoReply(id, 5));
    longReply.resize(ICMPEngine::receiveBufferSize, 0xAB);
    EXPECT_EQ(ICMPEngine::parse(longReply, id), (P{Kind::echoReply, 0, 5, 33}));
}

TEST(ICMPWire, QueuedErrorTable) {
    const std::uint16_t id = 0x0A0B;
    const Bytes request = ICMPEngine::makeEchoRequest(id, 42, 56);
    using P = ICMPEngine::ParsedPacket;
    struct Row {
        const char* name;
        std::uint8_t type, code;
        Bytes quoted;
        std::optional<P> want;
    } rows[] = {
        {"time exceeded", 11, 0, request, P{Kind::timeExceeded, 0, 42, 0}},
        {"host unreachable", 3, 1, request, P{Kind::unreachable, 1, 42, 0}},
        {"quote cut to 8 bytes", 3, 13, Bytes(request.begin(), request.begin() + 8), P{Kind::unreachable, 13, 42, 0}},
        {"quote too short", 11, 0, Bytes(request.begin(), request.begin() + 7), std::nullopt},
        {"other identifier", 11, 0, ICMPEngine::makeEchoRequest(id + 1, 42, 8), std::nullopt},
        {"source quench", 4, 0, request, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(ICMPEngine::parseQueuedError(r.type, r.code, r.quoted, id), r.want) << r.name;
}

TEST(ICMPOutcome, DerivedValues) {
    const IPv4Address a(10, 0, 0, 1);
    struct Row {
        ICMPOutcome outcome;
        std::optional<double> rtt;
        std::optional<IPv4Address> responder;
        bool isReply, hostUnreachableOnSend;
    } rows[] = {
        {ICMPOutcome::reply(a, 1.5, 64), 1.5, a, true, false},
        {ICMPOutcome::timeExceeded(a, 2.5), 2.5, a, false, false},
        {ICMPOutcome::unreachable(a, 3.5, 1), 3.5, a, false, false},
        {ICMPOutcome::failed(EHOSTUNREACH, "x"), std::nullopt, std::nullopt, false, true},
        {ICMPOutcome::failed(ENETUNREACH, "x"), std::nullopt, std::nullopt, false, true},
        {ICMPOutcome::failed(EPERM, "x"), std::nullopt, std::nullopt, false, false},
        {ICMPOutcome::timeout(), std::nullopt, std::nullopt, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.outcome.rttMs(), r.rtt) << r.outcome;
        EXPECT_EQ(r.outcome.responder(), r.responder) << r.outcome;
        EXPECT_EQ(r.outcome.isReply(), r.isReply) << r.outcome;
        EXPECT_EQ(r.outcome.isHostUnreachableOnSend(), r.hostUnreachableOnSend) << r.outcome;
    }
    EXPECT_EQ(ICMPOutcome::reply(a, 1.5, 64), ICMPOutcome::reply(a, 1.5, 64));
    EXPECT_NE(ICMPOutcome::reply(a, 1.5, 64), ICMPOutcome::reply(a, 1.5, 63));
    EXPECT_NE(ICMPOutcome::timeExceeded(a, 1.5), ICMPOutcome::unreachable(a, 1.5, 0));
    EXPECT_EQ(ICMPOutcome::timeout(), ICMPOutcome());
}

}  // namespace
}  // namespace kestrava
