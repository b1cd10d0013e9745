#include "ProbeMenuBar/Permissions/FirewalldZone.hpp"
#include "ProbeMenuBar/Permissions/NftablesRuleset.hpp"
#include "ProbeMenuBar/Permissions/PortSet.hpp"
#include "ProbeMenuBar/Permissions/UfwStatus.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

using G = FirewallStatus::Global;
using A = FirewallStatus::AppRule;

constexpr std::uint16_t port = 47474;

TEST(PortSet, NumbersListsAndRanges) {
    EXPECT_TRUE(PortSet::contains("47474", port, ':'));
    EXPECT_TRUE(PortSet::contains("22,80,47474", port, ':'));
    EXPECT_TRUE(PortSet::contains("47000:48000", port, ':'));
    EXPECT_TRUE(PortSet::contains("22, 47000-48000", port, '-'));
    EXPECT_FALSE(PortSet::contains("47475", port, ':'));
    EXPECT_FALSE(PortSet::contains("48000:47000", port, ':'));
    EXPECT_FALSE(PortSet::contains("ssh,http", port, ':'));
    EXPECT_FALSE(PortSet::contains("99999", 34463, ':'));
    EXPECT_FALSE(PortSet::contains("", port, ':'));
}

std::string ufw(const std::string& defaults, const std::string& rules) {
    return "Status: active\nLogging: on (low)\nDefault: " + defaults +
           "\nNew profiles: skip\n\nTo                         Action      From\n--                         ------      ----\n" +
           rules;
}

TEST(UfwStatus, StatusDefaultPolicyAndFirstMatchingRule) {
    const std::string deny = "deny (incoming), allow (outgoing), disabled (routed)";
    struct Case {
        std::string text;
        G global;
        A app;
        const char* what;
    };
    const Case cases[] = {
        {"Status: inactive\n", G::off, A::unknown, "inactive"},
        {ufw(deny, ""), G::on, A::blocked, "default deny, no rule"},
        {ufw("allow (incoming), allow (outgoing), disabled (routed)", ""), G::on, A::allowed, "default allow"},
        {ufw("reject (incoming), allow (outgoing)", ""), G::on, A::blocked, "default reject"},
        {ufw(deny, "47474                      ALLOW IN    Anywhere\n"), G::on, A::allowed, "both transports"},
        {ufw(deny, "47474/tcp                  ALLOW IN    Anywhere\n"), G::on, A::blocked, "TCP only"},
        {ufw(deny, "47474/tcp                  ALLOW IN    Anywhere\n47474/udp    ALLOW IN    Anywhere\n"), G::on,
         A::allowed, "one rule each"},
        {ufw(deny, "47000:48000/tcp            ALLOW IN    Anywhere\n47000:48000/udp  LIMIT IN  Anywhere\n"), G::on,
         A::allowed, "ranges and limit"},
        {ufw("allow (incoming), allow (outgoing)", "47474                      DENY IN     Anywhere\n"), G::on,
         A::blocked, "deny rule over an open default"},
        {ufw(deny, "47474                      DENY IN     Anywhere\n47474    ALLOW IN    Anywhere\n"), G::on,
         A::blocked, "the first rule wins"},
        {ufw(deny, "47474                      ALLOW IN    192.168.1.0/24\n"), G::on, A::blocked,
         "a rule for one source only"},
        {ufw(deny, "47474 (v6)                 ALLOW IN    Anywhere (v6)\n"), G::on, A::blocked, "IPv6 only"},
        {ufw(deny, "47474                      ALLOW OUT   Anywhere\n"), G::on, A::blocked, "outgoing rule"},
        {ufw(deny, "Anywhere                   ALLOW IN    Anywhere\n"), G::on, A::allowed, "everything open"},
        {ufw(deny, "OpenSSH                    ALLOW IN    Anywhere\n"), G::on, A::blocked, "an application profile"},
        {"Status: active\n\nTo   Action   From\n47474   ALLOW   Anywhere\n", G::on, A::allowed, "plain status"},
        {"Status: active\n", G::on, A::unknown, "no default line, no rule"},
        {"Status: ativo\n", G::unknown, A::unknown, "a translated status"},
    };
    for (const Case& c : cases) {
        auto reading = UfwStatus::parse(c.text, port);
        ASSERT_TRUE(reading) << c.what;
        EXPECT_EQ(reading->global, c.global) << c.what;
        EXPECT_EQ(reading->app, c.app) << c.what;
    }
    EXPECT_FALSE(UfwStatus::parse("ERROR: You need to be root to run this script", port));
    EXPECT_FALSE(UfwStatus::parse("", port));
}

TEST(UfwStatus, ConfigurationSwitch) {
    EXPECT_EQ(UfwStatus::parseConfiguration("# comment\nENABLED=yes\nLOGLEVEL=low\n")->global, G::on);
    EXPECT_EQ(UfwStatus::parseConfiguration("ENABLED=no\n")->global, G::off);
    EXPECT_EQ(UfwStatus::parseConfiguration("ENABLED=\"no\"\n")->global, G::off);
    EXPECT_EQ(UfwStatus::parseConfiguration("ENABLED=yes")->app, A::unknown);
    EXPECT_FALSE(UfwStatus::parseConfiguration("ENABLED=maybe\n"));
    EXPECT_FALSE(UfwStatus::parseConfiguration("LOGLEVEL=low\n"));
}

TEST(FirewalldZone, StatePanicAndZone) {
    EXPECT_EQ(FirewalldZone::isRunning("running\n"), true);
    EXPECT_EQ(FirewalldZone::isRunning("not running"), false);
    EXPECT_EQ(FirewalldZone::isRunning("Authorization failed."), std::nullopt);
    EXPECT_EQ(FirewalldZone::panic("yes"), true);
    EXPECT_EQ(FirewalldZone::panic("no\n"), false);
    EXPECT_EQ(FirewalldZone::panic("?"), std::nullopt);

    auto zone = [](const std::string& target, const std::string& ports) {
        return "public (active)\n  target: " + target +
               "\n  icmp-block-inversion: no\n  interfaces: eth0\n  sources: \n  services: dhcpv6-client ssh\n  ports: " +
               ports + "\n  protocols: \n  forward: yes\n  masquerade: no\n  rich rules: \n";
    };
    struct Case {
        std::string text;
        A app;
        const char* what;
    };
    const Case cases[] = {
        {zone("default", ""), A::blocked, "nothing open"},
        {zone("default", "47474/tcp 47474/udp"), A::allowed, "both open"},
        {zone("default", "47474/tcp 8080/tcp"), A::blocked, "TCP only"},
        {zone("%%REJECT%%", "47000-48000/tcp 47474/udp"), A::allowed, "a range"},
        {zone("ACCEPT", ""), A::allowed, "the zone accepts everything"},
        {zone("DROP", "47474/tcp"), A::blocked, "drop zone, TCP only"},
        {"public\n  ports: 47474/tcp 47474/udp\n", A::unknown, "no target line"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewalldZone::appRule(c.text, port), c.app) << c.what;
}

std::string nftInput(const std::string& policy, const std::string& rules, const std::string& family = "inet") {
    return "table " + family +
           " filter {\n\tset allowed {\n\t\ttype inet_service\n\t\telements = { 1, 2,\n\t\t\t     3 }\n\t}\n"
           "\tchain input {\n\t\ttype filter hook input priority filter; policy " +
           policy + ";\n" + rules +
           "\t}\n\tchain output {\n\t\ttype filter hook output priority filter; policy drop;\n\t}\n}\n";
}

TEST(NftablesRuleset, InputChainsAndTheirAnswer) {
    struct Case {
        std::string text;
        G global;
        A app;
        const char* what;
    };
    const Case cases[] = {
        {"", G::off, A::unknown, "empty ruleset"},
        {nftInput("accept", "\t\tct state established,related accept\n"), G::off, A::unknown, "accept only"},
        {nftInput("drop", ""), G::on, A::blocked, "drop policy, no rule"},
        {nftInput("drop",
                  "\t\tct state established,related accept\n\t\tiif \"lo\" accept\n"
                  "\t\ttcp dport { 22, 80, 47474 } counter packets 0 bytes 0 accept comment \"kestrava drop\"\n"
                  "\t\tudp dport 47000-48000 accept\n"),
         G::on, A::allowed, "sets, ranges, counters, comments"},
        {nftInput("drop", "\t\ttcp dport 47474 accept\n"), G::on, A::blocked, "UDP left out"},
        {nftInput("drop", "\t\tmeta l4proto { tcp, udp } th dport 47474 accept\n"), G::on, A::allowed,
         "transport header port"},
        {nftInput("drop",
                  "\t\tip saddr 10.0.0.0/8 tcp dport 47474 accept\n\t\tip saddr 10.0.0.0/8 udp dport 47474 accept\n"),
         G::on, A::blocked, "only from one source"},
        {nftInput("accept", "\t\ttcp dport 47474 drop\n"), G::on, A::blocked, "a drop rule for the port"},
        {nftInput("accept", "\t\ttcp dport 22 drop\n"), G::on, A::allowed, "another port dropped"},
        {nftInput("accept", "\t\tct state invalid drop\n"), G::on, A::allowed, "invalid packets dropped"},
        {nftInput("accept", "\t\treject with icmpx type port-unreachable\n"), G::on, A::blocked, "reject everything"},
        {nftInput("drop", "\t\tjump allowed_ports\n"), G::on, A::unknown, "a jump first"},
        {nftInput("drop", "\t\ttcp dport 22 jump ssh\n"), G::on, A::blocked, "a jump for another port"},
        {nftInput("drop", "\t\ttcp dport @allowed accept\n"), G::on, A::blocked, "a named set"},
        {nftInput("drop", "", "ip6"), G::off, A::unknown, "IPv6 table only"},
        {nftInput("drop", "", "ip"), G::on, A::blocked, "ip family"},
        {"table inet filter {\n\tchain input {\n\t\ttype filter hook input priority 0; policy accept;\n\t}\n}\n"
         "table ip other {\n\tchain in {\n\t\ttype filter hook input priority 10; policy drop;\n"
         "\t\ttcp dport 47474 accept\n\t\tudp dport 47474 accept\n\t}\n}\n",
         G::on, A::allowed, "two input chains"},
    };
    for (const Case& c : cases) {
        auto reading = NftablesRuleset::parse(c.text, port);
        EXPECT_EQ(reading.global, c.global) << c.what;
        EXPECT_EQ(reading.app, c.app) << c.what;
    }
    auto chains = NftablesRuleset::inputChains(nftInput("drop", "\t\ttcp dport 1 accept\n"));
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0].name, "input");
    EXPECT_TRUE(chains[0].dropsByPolicy);
    EXPECT_EQ(chains[0].rules, std::vector<std::string>{"tcp dport 1 accept"});
}

}  // namespace
}  // namespace kestrava
