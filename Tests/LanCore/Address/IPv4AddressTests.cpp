#include "Base/Clamped.hpp"
#include "Base/DecodingError.hpp"
#include "LanCore/Address/IPv4Address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unordered_set>

namespace kestrava {
namespace {

TEST(IPv4AddressTest, ParsesAcceptedTexts) {
    struct Case {
        const char* text;
        std::uint32_t raw;
    };
    const Case cases[] = {
        {"192.168.001.010", 0xC0A8010A},
        {" 10.0.0.1\t", 0x0A000001},
        {"\t 10.0.0.1  ", 0x0A000001},
        {"\xC2\xA0"
         "10.0.0.1"
         "\xE3\x80\x80",
         0x0A000001},  // no-break and ideographic space
        {"0.0.0.0", 0},
        {"255.255.255.255", 0xFFFFFFFF},
        {"010.0.0.1", 0x0A000001},
    };
    for (const auto& c : cases) {
        auto a = IPv4Address::parse(c.text);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->raw, c.raw) << c.text;
    }
}

TEST(IPv4AddressTest, RejectsMalformedTexts) {
    for (const char* text :
         {"1.2.3", "1.2.3.4.5", "1..3.4", "256.1.1.1", "0001.2.3.4", "+1.2.3.4", "", "10.0.0.1\n", "\n10.0.0.1",
          "1.2.3.", ".1.2.3", "1.2.3.4 5", "1.2.3.-4", "a.b.c.d", "1.2.3.4/24", "١.2.3.4" /* Arabic-Indic digit */}) {
        EXPECT_FALSE(IPv4Address::parse(text)) << '"' << text << '"';
    }
}

TEST(IPv4AddressTest, OctetsTextAndSocketForms) {
    const IPv4Address a(10, 1, 2, 3);
    EXPECT_EQ(a.raw, 0x0A010203u);
    EXPECT_EQ(a.octets(), (std::array<std::uint8_t, 4>{10, 1, 2, 3}));
    EXPECT_EQ(a.description(), "10.1.2.3");
    EXPECT_EQ(IPv4Address(192, 168, 0, 1).reversePointerName(), "1.0.168.192.in-addr.arpa");

    const sockaddr_in sa = a.socketAddress(47474);
    EXPECT_EQ(sa.sin_family, AF_INET);
    EXPECT_EQ(ntohs(sa.sin_port), 47474);
    char text[INET_ADDRSTRLEN];
    ASSERT_TRUE(inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text));
    EXPECT_STREQ(text, "10.1.2.3");
    for (unsigned char z : sa.sin_zero) EXPECT_EQ(z, 0);

    in_addr in{};
    ASSERT_EQ(inet_pton(AF_INET, "172.16.5.4", &in), 1);
    EXPECT_EQ(IPv4Address(in), IPv4Address(172, 16, 5, 4));
    EXPECT_EQ(IPv4Address(in).inAddr().s_addr, in.s_addr);
    EXPECT_EQ(IPv4Address::any.description(), "0.0.0.0");
    EXPECT_EQ(IPv4Address::broadcast.description(), "255.255.255.255");
}

TEST(IPv4AddressTest, OrdersByUnsignedValue) {
    EXPECT_LT(*IPv4Address::parse("9.255.255.255"), *IPv4Address::parse("10.0.0.0"));
    EXPECT_LT(*IPv4Address::parse("10.0.0.0"), *IPv4Address::parse("192.168.0.1"));
    EXPECT_LT(*IPv4Address::parse("127.255.255.255"), *IPv4Address::parse("128.0.0.0"));
    std::unordered_set<IPv4Address> set{IPv4Address(1, 2, 3, 4), IPv4Address(0x01020304u)};
    EXPECT_EQ(set.size(), 1u);
}

TEST(IPv4AddressTest, Classification) {
    struct Case {
        const char* text;
        bool loopback, linkLocal, multicast, unspecified, isPrivate;
    };
    const Case cases[] = {
        {"127.0.0.1", true, false, false, false, false},       {"127.255.255.255", true, false, false, false, false},
        {"128.0.0.1", false, false, false, false, false},      {"169.254.0.1", false, true, false, false, false},
        {"169.255.0.1", false, false, false, false, false},    {"224.0.0.0", false, false, true, false, false},
        {"239.255.255.255", false, false, true, false, false}, {"240.0.0.0", false, false, false, false, false},
        {"0.0.0.0", false, false, false, true, false},         {"10.255.0.1", false, false, false, false, true},
        {"100.64.0.1", false, false, false, false, true},      {"100.127.255.255", false, false, false, false, true},
        {"100.128.0.0", false, false, false, false, false},    {"100.63.255.255", false, false, false, false, false},
        {"172.16.0.0", false, false, false, false, true},      {"172.31.255.255", false, false, false, false, true},
        {"172.32.0.0", false, false, false, false, false},     {"172.15.255.255", false, false, false, false, false},
        {"192.168.44.1", false, false, false, false, true},    {"192.169.0.1", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto a = *IPv4Address::parse(c.text);
        EXPECT_EQ(a.isLoopback(), c.loopback) << c.text;
        EXPECT_EQ(a.isLinkLocal(), c.linkLocal) << c.text;
        EXPECT_EQ(a.isMulticast(), c.multicast) << c.text;
        EXPECT_EQ(a.isUnspecified(), c.unspecified) << c.text;
        EXPECT_EQ(a.isPrivate(), c.isPrivate) << c.text;
    }
}

TEST(IPv4AddressTest, JsonIsTheDottedText) {
    nlohmann::json j = IPv4Address(192, 168, 1, 20);
    EXPECT_EQ(j.dump(), "\"192.168.1.20\"");
    EXPECT_EQ(j.get<IPv4Address>(), IPv4Address(192, 168, 1, 20));

    try {
        (void)nlohmann::json("10.0.0.256").get<IPv4Address>();
        FAIL() << "decoded an invalid address";
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "IPv4 inválido: 10.0.0.256");
    }
    EXPECT_THROW((void)nlohmann::json(42).get<IPv4Address>(), DecodingError);
}

TEST(ClampedTest, LimitsToTheClosedRange) {
    EXPECT_EQ(clamped(5, 1, 10), 5);
    EXPECT_EQ(clamped(-5, 1, 10), 1);
    EXPECT_EQ(clamped(50, 1, 10), 10);
    EXPECT_EQ(clamped(IPv4Address(9, 0, 0, 0), IPv4Address(10, 0, 0, 0), IPv4Address(11, 0, 0, 0)),
              IPv4Address(10, 0, 0, 0));
}

}  // namespace
}  // namespace kestrava
