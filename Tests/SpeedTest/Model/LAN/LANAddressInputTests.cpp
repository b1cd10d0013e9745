#include "SpeedTest/Model/LAN/LANAddressInput.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

using A = LANAddressInput;

IPv4Subnet subnet(const char* cidr) { return *IPv4Subnet::parse(cidr); }
IPv4Address ip(const char* text) { return *IPv4Address::parse(text); }

NetworkContext context(const char* cidr) {
    NetworkContext c;
    c.interfaceName = "eth0";
    c.subnet = subnet(cidr);
    return c;
}

TEST(LANAddressInput, PrefixAndSuffixFollowTheWholeOctetsOfThePrefix) {
    struct Case {
        const char* cidr;
        int k;
        const char* prefix;
        const char* address;
        const char* suffix;
    };
    for (const Case c :
         {Case{"192.168.1.23/24", 3, "192.168.1.", "192.168.1.50", "50"},
          Case{"10.20.30.40/16", 2, "10.20.", "10.20.5.6", "5.6"},
          Case{"172.16.5.9/20", 2, "172.16.", "172.16.1.50", "1.50"}, Case{"10.1.2.3/8", 1, "10.", "10.1.2.3", "1.2.3"},
          Case{"16.1.2.3/4", 1, "16.", "16.1.2.3", "1.2.3"}, Case{"10.1.2.3/32", 3, "10.1.2.", "10.1.2.3", "3"}}) {
        EXPECT_EQ(A::fixedOctetCount(subnet(c.cidr)), c.k) << c.cidr;
        EXPECT_EQ(A::prefix(subnet(c.cidr)), c.prefix) << c.cidr;
        EXPECT_EQ(A::suffix(ip(c.address), subnet(c.cidr)), c.suffix) << c.cidr;
    }
}

TEST(LANAddressInput, ParseReadsSuffixesUnderThePrefixAndCompleteAddressesAlways) {
    const auto s24 = subnet("192.168.1.23/24");
    EXPECT_EQ(A::parse("50", s24), ip("192.168.1.50"));
    EXPECT_EQ(A::parse(" \t50 ", s24), ip("192.168.1.50"));
    EXPECT_EQ(A::parse("1.50", s24), std::nullopt);
    EXPECT_EQ(A::parse("192.168.1.77", s24), ip("192.168.1.77"));
    EXPECT_EQ(A::parse("300", s24), std::nullopt);
    EXPECT_EQ(A::parse("", s24), std::nullopt);
    EXPECT_EQ(A::parse("50\n", s24), std::nullopt) << "line breaks are not trimmed";
    EXPECT_EQ(A::parse("5.6", subnet("10.20.30.40/16")), ip("10.20.5.6"));
    EXPECT_EQ(A::parse("1.2.3", subnet("16.1.2.3/4")), ip("16.1.2.3"));
    EXPECT_EQ(A::parse("2.3", subnet("16.1.2.3/4")), std::nullopt);
    EXPECT_EQ(A::parse("50", std::nullopt), std::nullopt);
    EXPECT_EQ(A::parse("10.0.0.5", std::nullopt), ip("10.0.0.5"));
}

TEST(LANAddressInput, PortsFrom1To65535) {
    EXPECT_EQ(A::parsePort("3000"), 3000);
    EXPECT_EQ(A::parsePort("+3000"), 3000);
    EXPECT_EQ(A::parsePort(" 3001 "), 3001);
    EXPECT_EQ(A::parsePort("65535"), 65535);
    for (const char* bad : {"0", "-1", "65536", "30 00", "", "99999999999999999999", "+", "3e3"})
        EXPECT_EQ(A::parsePort(bad), std::nullopt) << bad;
}

TEST(LANAddressInput, IssuesInTheirOrder) {
    const auto c24 = context("192.168.1.23/24");
    const auto c20 = context("172.16.5.9/20");
    const auto c8 = context("10.1.2.3/8");
    const auto c31 = context("10.0.0.1/31");
    struct Case {
        const char* address;
        bool full;
        const char* port;
        std::optional<NetworkContext> context;
        std::optional<std::string> issue;
    };
    const std::string port = "Porta inválida (1 a 65535; o OpenSpeedTest usa 3000).";
    const std::string own = "Esse é o IP deste computador: o teste não passaria pela rede.";
    const std::string loop = "127.x é o próprio computador: o teste não passaria pela rede.";
    const std::string bcast24 = "Esse é o endereço de rede ou de broadcast da sub-rede 192.168.1.0/24.";
    for (const Case& c : std::vector<Case>{
             {"", false, "3000", c24, "Digite o final do IP do servidor."},
             {" ", true, "3000", c24, "Digite o IP do servidor."},
             {"", false, "3000", std::nullopt, "Digite o IP do servidor."},
             {"abc", false, "3000", c24, "Digite só o último número do IP (0 a 255)."},
             {"abc", false, "3000", c20, "Digite os 2 últimos números do IP, separados por ponto."},
             {"abc", false, "3000", c8, "Digite os 3 últimos números do IP, separados por ponto."},
             {"50", true, "3000", c24, "IP inválido. Use o formato 192.168.1.50."},
             {"23", false, "0", c24, port},
             {"23", false, "3000", c24, own},
             {"0", false, "3000", c24, bcast24},
             {"192.168.1.255", true, "3000", c24, bcast24},
             {"10.0.0.0", true, "3000", c31, std::nullopt},
             {"127.0.0.1", true, "3000", c24, loop},
             {"127.0.0.1", true, "3000", std::nullopt, loop},
             {"50", false, "3000", c24, std::nullopt},
             {"10.0.0.5", true, "3001", std::nullopt, std::nullopt},
         })
        EXPECT_EQ(A::issue(c.address, c.full, c.port, c.context), c.issue) << c.address << " " << c.full;
}

}  // namespace
}  // namespace kestrava
