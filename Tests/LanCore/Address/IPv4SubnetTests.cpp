#include "Base/DecodingError.hpp"
#include "LanCore/Address/IPv4Subnet.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrava {
namespace {

IPv4Address ip(const char* text) { return *IPv4Address::parse(text); }

TEST(IPv4SubnetTest, ParsesCidrTexts) {
    struct Case {
        const char* text;
        const char* address;
        const char* netmask;
        const char* printed;
    };
    const Case cases[] = {
        {"10.1.2.3/8", "10.1.2.3", "255.0.0.0", "10.0.0.0/8"},
        {"192.168.1.0/255.255.255.0", "192.168.1.0", "255.255.255.0", "192.168.1.0/24"},
        {"10.0.0.0/0", "10.0.0.0", "0.0.0.0", "0.0.0.0/0"},
        {"10.0.0.0/32", "10.0.0.0", "255.255.255.255", "10.0.0.0/32"},
        {"10.0.0.0//24", "10.0.0.0", "255.255.255.0", "10.0.0.0/24"},
        {"/10.0.0.0/24", "10.0.0.0", "255.255.255.0", "10.0.0.0/24"},
        {"10.0.0.0/+24", "10.0.0.0", "255.255.255.0", "10.0.0.0/24"},
        {"10.0.0.0/-0", "10.0.0.0", "0.0.0.0", "0.0.0.0/0"},
        {"10.0.0.0/0.0.0.0", "10.0.0.0", "0.0.0.0", "0.0.0.0/0"},
        {"192.168.1.77/255.255.255.252", "192.168.1.77", "255.255.255.252", "192.168.1.76/30"},
    };
    for (const auto& c : cases) {
        auto s = IPv4Subnet::parse(c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->address, ip(c.address)) << c.text;
        EXPECT_EQ(s->netmask, ip(c.netmask)) << c.text;
        EXPECT_EQ(s->description(), c.printed) << c.text;
    }
}

TEST(IPv4SubnetTest, RejectsBadCidrTexts) {
    for (const char* text :
         {"192.168.1.0/255.0.255.0", "10.0.0.0/33", "10.0.0.0", "10.0.0.0/24/1", "10.0.0.0/-1", "10.0.0.0/", "/24", "",
          "10.0.0/24", "10.0.0.0/24x", "10.0.0.0/ 24", "10.0.0.0/99999999999999999999999", "10.0.0.0/255.255.255.1"}) {
        EXPECT_FALSE(IPv4Subnet::parse(text)) << '"' << text << '"';
    }
}

TEST(IPv4SubnetTest, PrefixLengthMasks) {
    EXPECT_EQ(IPv4Subnet(ip("10.0.0.0"), 40).netmask, IPv4Address::broadcast);
    EXPECT_EQ(IPv4Subnet(ip("10.0.0.0"), -3).netmask, IPv4Address::any);
    EXPECT_EQ(IPv4Subnet(ip("10.0.0.0"), 1).netmask, ip("128.0.0.0"));
    EXPECT_EQ(IPv4Subnet(ip("10.0.0.0"), 20).netmask, ip("255.255.240.0"));
    EXPECT_TRUE(IPv4Subnet::isContiguous(IPv4Address::any));
    EXPECT_TRUE(IPv4Subnet::isContiguous(IPv4Address::broadcast));
    EXPECT_TRUE(IPv4Subnet::isContiguous(ip("255.255.254.0")));
    EXPECT_FALSE(IPv4Subnet::isContiguous(ip("255.0.255.0")));
    EXPECT_FALSE(IPv4Subnet::isContiguous(ip("0.0.0.1")));
    // A non-contiguous mask still counts its set bits.
    EXPECT_EQ(IPv4Subnet(ip("10.0.0.0"), ip("255.0.255.0")).prefixLength(), 16);
}

TEST(IPv4SubnetTest, HostsOfEachSize) {
    struct Case {
        const char* cidr;
        std::int64_t hosts;
        const char* first;
        const char* last;
        const char* network;
        const char* broadcast;
    };
    const Case cases[] = {
        {"192.168.1.77/24", 254, "192.168.1.1", "192.168.1.254", "192.168.1.0", "192.168.1.255"},
        {"10.0.0.4/31", 2, "10.0.0.4", "10.0.0.5", "10.0.0.4", "10.0.0.5"},
        {"10.0.0.5/31", 2, "10.0.0.4", "10.0.0.5", "10.0.0.4", "10.0.0.5"},
        {"10.0.0.9/32", 1, "10.0.0.9", "10.0.0.9", "10.0.0.9", "10.0.0.9"},
        {"10.0.0.9/30", 2, "10.0.0.9", "10.0.0.10", "10.0.0.8", "10.0.0.11"},
        {"1.2.3.4/0", 4'294'967'294, "0.0.0.1", "255.255.255.254", "0.0.0.0", "255.255.255.255"},
    };
    for (const auto& c : cases) {
        const auto s = *IPv4Subnet::parse(c.cidr);
        EXPECT_EQ(s.hostCount(), c.hosts) << c.cidr;
        EXPECT_EQ(s.firstHost(), ip(c.first)) << c.cidr;
        EXPECT_EQ(s.lastHost(), ip(c.last)) << c.cidr;
        EXPECT_EQ(s.network(), ip(c.network)) << c.cidr;
        EXPECT_EQ(s.broadcast(), ip(c.broadcast)) << c.cidr;
    }
}

TEST(IPv4SubnetTest, MembershipAndEquality) {
    const auto s = *IPv4Subnet::parse("192.168.1.5/24");
    EXPECT_TRUE(s.contains(ip("192.168.1.0")));
    EXPECT_TRUE(s.contains(ip("192.168.1.255")));
    EXPECT_FALSE(s.contains(ip("192.168.2.1")));
    EXPECT_NE(s, *IPv4Subnet::parse("192.168.1.0/24"));
    EXPECT_EQ(s, IPv4Subnet(ip("192.168.1.5"), ip("255.255.255.0")));
}

TEST(IPv4SubnetTest, ScanRangeFitsOrFallsBackToABlockAroundTheAddress) {
    struct Case {
        const char* cidr;
        std::int64_t limit;
        std::size_t count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"192.168.1.9/24", 254, 254, "192.168.1.1", "192.168.1.254"},
        {"192.168.1.9/24", 253, 254, "192.168.1.1", "192.168.1.254"},
        {"10.20.37.200/16", 1000, 510, "10.20.36.1", "10.20.37.254"},
        {"10.20.37.200/16", 511, 254, "10.20.37.1", "10.20.37.254"},
        {"10.20.37.200/16", 1024, 1022, "10.20.36.1", "10.20.39.254"},
        {"10.20.37.200/16", 1'000'000, 65534, "10.20.0.1", "10.20.255.254"},
        {"10.0.0.4/31", 1, 254, "10.0.0.1", "10.0.0.254"},
        {"10.0.0.4/31", 2, 2, "10.0.0.4", "10.0.0.5"},
        {"10.0.0.4/32", 1, 1, "10.0.0.4", "10.0.0.4"},
        {"10.0.0.20/28", 5, 254, "10.0.0.1", "10.0.0.254"},
        {"10.0.0.20/28", 14, 14, "10.0.0.17", "10.0.0.30"},
    };
    for (const auto& c : cases) {
        const auto list = IPv4Subnet::parse(c.cidr)->scanRange(c.limit);
        ASSERT_EQ(list.size(), c.count) << c.cidr << " limit " << c.limit;
        EXPECT_EQ(list.front(), ip(c.first)) << c.cidr << " limit " << c.limit;
        EXPECT_EQ(list.back(), ip(c.last)) << c.cidr << " limit " << c.limit;
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
    }
    EXPECT_TRUE(IPv4Subnet::parse("10.0.0.0/16")->scanRange(0).empty());
    EXPECT_TRUE(IPv4Subnet::parse("10.0.0.0/16")->scanRange(-4).empty());
    EXPECT_TRUE(IPv4Subnet::parse("10.0.0.0/32")->scanRange(0).empty());
}

TEST(IPv4SubnetTest, JsonObjectWithBothKeys) {
    const auto s = *IPv4Subnet::parse("192.168.1.77/24");
    const nlohmann::json j = s;
    EXPECT_EQ(j, nlohmann::json::parse(R"({"address":"192.168.1.77","netmask":"255.255.255.0"})"));
    EXPECT_EQ(j.get<IPv4Subnet>(), s);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"address":"192.168.1.77"})").get<IPv4Subnet>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"address":"1.2.3.4","netmask":"x"})").get<IPv4Subnet>(),
                 DecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(R"(["1.2.3.4"])").get<IPv4Subnet>(), DecodingError);
}

}  // namespace
}  // namespace kestrava
