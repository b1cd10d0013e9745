#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Target/Logic/AddressEntryShape.hpp"
#include "SpeedTest/Views/Target/Logic/DeviceSuggestions.hpp"
#include "SpeedTest/Views/Target/Logic/ProbeSwitchMenuText.hpp"
#include "SpeedTest/Views/Target/Logic/RecentTargetChip.hpp"
#include "SpeedTest/Views/Target/Logic/TargetNoticeRules.hpp"
#include "SpeedTest/Views/Target/Logic/TestOptionsSummary.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

IPv4Address ip(const char* text) { return *IPv4Address::parse(text); }

DiscoveredProbe probe(const char* address, std::optional<std::string> name = "Sala", bool busy = false) {
    DiscoveredProbe p;
    p.address = ip(address);
    p.name = std::move(name);
    p.busy = busy;
    p.tcpPort = 47474;
    return p;
}

TEST(TestOptionsSummaryTest, NamesOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        TestOptionValues options;
        std::optional<std::string> text;
        bool runsUDP = true;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{10, 6, false, 50, 1200, 5}, "sem UDP"},
        {{20, 1, false, 50, 1200, 5}, "20 s · 1 conexão · sem UDP"},
        {{10, 2, true, 50, 1200, 5}, "2 conexões"},
        {{10, 6, true, 50, 1400, 5}, "UDP 50 Mbps"},
        {{10, 6, true, 50, 1200, 10}, "UDP 50 Mbps"},
        {{10, 6, true, 25, 1200, 5}, "UDP 25 Mbps"},
        {{30, 16, true, 1000, 1200, 5}, "30 s · 16 conexões · UDP 1 Gbps"},
        {{10, 6, false, 100, 64, 2}, "sem UDP"},  // UDP off hides its own settings
        // An OpenSpeedTest server runs no UDP test: its UDP settings say nothing of it.
        {{10, 6, true, 10, 1200, 5}, std::nullopt, false},
        {{10, 6, false, 50, 1200, 5}, std::nullopt, false},
        {{20, 1, true, 10, 64, 2}, "20 s · 1 conexão", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TestOptionsSummary::text(c.options, c.runsUDP), c.text);
    EXPECT_EQ(TestOptionsSummary::packetChoice(1472), "1.472 bytes");
    EXPECT_EQ(TestOptionsSummary::durationChoice(5), "5 s");
    // Each rate on the list reads as the defaults line writes 50 Mbps: whole.
    std::vector<std::string> rates;
    for (double r : LANSpeedModel::udpRateOptions) rates.push_back(TestOptionsSummary::rateChoice(r));
    EXPECT_EQ(rates, (std::vector<std::string>{"1 Mbps", "5 Mbps", "10 Mbps", "25 Mbps", "50 Mbps", "100 Mbps",
                                               "200 Mbps", "500 Mbps", "1 Gbps"}));
    EXPECT_EQ(TestOptionsSummary::rateChoice(12.5), "12,5 Mbps");
}

TEST(ProbeSwitchMenuTextTest, TitlesLabelAndPresence) {
    std::map<IPv4Address, std::string> busy{{ip("10.0.0.3"), "Em teste com 10.0.0.9 desde 10:02"},
                                            {ip("10.0.0.4"), "ocupado"}};
    EXPECT_EQ(ProbeSwitchMenuText::title(probe("10.0.0.2"), busy), "Sala — 10.0.0.2");
    EXPECT_EQ(ProbeSwitchMenuText::title(probe("10.0.0.3", "Sala", true), busy), "Sala — testando com 10.0.0.9");
    EXPECT_EQ(ProbeSwitchMenuText::title(probe("10.0.0.4", "Sala", true), busy), "Sala — testando");
    EXPECT_EQ(ProbeSwitchMenuText::title(probe("10.0.0.5", std::nullopt, true), busy), "10.0.0.5 — testando");
    EXPECT_EQ(ProbeSwitchMenuText::label(LANTargetMode::discovered, false), "Escolher");
    EXPECT_EQ(ProbeSwitchMenuText::label(LANTargetMode::discovered, true), "Trocar");
    EXPECT_EQ(ProbeSwitchMenuText::label(LANTargetMode::manualProbe, false), "Trocar");
    EXPECT_FALSE(ProbeSwitchMenuText::showsSwitchMenu(0, LANTargetMode::discovered));
    EXPECT_FALSE(ProbeSwitchMenuText::showsSwitchMenu(1, LANTargetMode::discovered));
    EXPECT_TRUE(ProbeSwitchMenuText::showsSwitchMenu(2, LANTargetMode::discovered));
    EXPECT_TRUE(ProbeSwitchMenuText::showsSwitchMenu(0, LANTargetMode::openSpeedTest));
}

TEST(TargetNoticeRulesTest, OrderAndExclusions) {
    using Kind = TargetNotice::Kind;
    auto kinds = [](const TargetNoticeRules::Input& in) {
        std::vector<Kind> out;
        for (const auto& n : TargetNoticeRules::notices(in)) out.push_back(n.kind);
        return out;
    };
    TargetNoticeRules::Input empty;
    EXPECT_TRUE(TargetNoticeRules::notices(empty).empty());

    TargetNoticeRules::Input in;
    in.vanishedProbe = probe("10.0.0.7", std::nullopt);
    in.discoveryError = "Sem permissão";
    auto both = TargetNoticeRules::notices(in);
    ASSERT_EQ(both.size(), 2U);
    EXPECT_EQ(both[0].text, "10.0.0.7 (10.0.0.7) saiu da rede: não respondeu às últimas procuras.");
    EXPECT_EQ(both[1].text, "Sem permissão");

    // Busy wins over a blocked TCP port; a message without an address names "outro aparelho".
    TargetNoticeRules::Input busy;
    busy.selectedProbe = probe("10.0.0.2", "Sala", true);
    busy.tcpBlockedProbes = {ip("10.0.0.2")};
    busy.busyMessages = {{ip("10.0.0.2"), "ocupado"}};
    auto b = TargetNoticeRules::notices(busy);
    ASSERT_EQ(b.size(), 1U);
    EXPECT_EQ(b[0].text, "Sala está ocupado com o teste de outro aparelho; o Testar volta quando ele terminar.");
    busy.busyMessages = {{ip("10.0.0.2"), "testando com 10.0.0.1"}};
    EXPECT_EQ(TargetNoticeRules::notices(busy)[0].text,
              "Sala está ocupado com o teste de 10.0.0.1; o Testar volta quando ele terminar.");

    // The firewall advice follows the system the probe told, else the one it announced.
    TargetNoticeRules::Input blocked;
    blocked.selectedProbe = probe("10.0.0.2");
    blocked.selectedProbe->os = "Windows 11";
    blocked.tcpBlockedProbes = {ip("10.0.0.2")};
    auto w = TargetNoticeRules::notices(blocked);
    ASSERT_EQ(w.size(), 1U);
    EXPECT_EQ(*w[0].title + w[0].text,
              ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Windows 11").title + ". " +
                  ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Windows 11").message);
    SpeedTestResult::ProbeInfo linux;
    linux.os = "Linux";
    blocked.selectedInfo = linux;
    EXPECT_EQ(TargetNoticeRules::notices(blocked)[0].text,
              ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Linux").message);
    blocked.targetMode = LANTargetMode::openSpeedTest;
    EXPECT_TRUE(TargetNoticeRules::notices(blocked).empty());

    // Typed probe: trimmed text against the detection of that very address.
    TargetNoticeRules::Input manual;
    manual.targetMode = LANTargetMode::manualProbe;
    manual.manualProbeText = "  10.0.0.21 ";
    manual.detection = LANServerDetection::noProbe(ip("10.0.0.21"));
    manual.startIssue = "Digite o IP do Probe.";
    EXPECT_EQ(kinds(manual), (std::vector<Kind>{Kind::nothingAnswers, Kind::cannotStart}));
    EXPECT_EQ(TargetNoticeRules::notices(manual)[0].text,
              "Nada respondeu na porta 47474 de 10.0.0.21: confira o IP, a rota até essa rede e o firewall do PC.");
    manual.isRunning = true;
    EXPECT_EQ(kinds(manual), (std::vector<Kind>{Kind::nothingAnswers}));
    manual.detection = LANServerDetection::noProbe(ip("10.0.0.22"));
    EXPECT_TRUE(kinds(manual).empty());
    manual.manualBlockedProbe = std::pair{linux, BlockedPort::udp};
    auto udp = TargetNoticeRules::notices(manual);
    ASSERT_EQ(udp.size(), 1U);
    EXPECT_EQ(udp[0].text, ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::udp, "Linux").message);

    TargetNoticeRules::Input discovered;
    discovered.startIssue = "Escolha um Probe.";
    EXPECT_TRUE(TargetNoticeRules::notices(discovered).empty());
}

TEST(TargetNoticeRulesTest, TCPBlockExpiresAtTheCheckValidity) {
    struct Check {
        bool open = false;
        std::chrono::system_clock::time_point at;
    };
    const auto t = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
    std::map<IPv4Address, Check> checks{{ip("10.0.0.2"), {false, t}}, {ip("10.0.0.3"), {true, t}}};
    EXPECT_EQ(TargetNoticeRules::tcpBlockExpiry(checks, probe("10.0.0.2"), std::chrono::seconds(10)),
              t + std::chrono::seconds(10));
    EXPECT_EQ(TargetNoticeRules::tcpBlockExpiry(checks, probe("10.0.0.3"), std::chrono::seconds(10)), std::nullopt);
    EXPECT_EQ(TargetNoticeRules::tcpBlockExpiry(checks, std::nullopt, std::chrono::seconds(10)), std::nullopt);
}

TEST(AddressEntryShapeTest, WidthPlaceholderAndPrefixPerSubnet) {
    auto s24 = AddressEntryShape::make(false, IPv4Subnet(ip("192.168.1.20"), 24));
    EXPECT_EQ(s24.prefix, "192.168.1.");
    EXPECT_EQ(s24.fieldWidth, 52);
    EXPECT_EQ(s24.placeholder, "50");
    EXPECT_EQ(s24.switchTitle, "Outra sub-rede? Digitar o IP completo");
    auto s16 = AddressEntryShape::make(false, IPv4Subnet(ip("192.168.1.20"), 16));
    EXPECT_EQ(s16.prefix, "192.168.");
    EXPECT_EQ(s16.fieldWidth, 96);
    EXPECT_EQ(s16.placeholder, "1.50");
    auto s8 = AddressEntryShape::make(false, IPv4Subnet(ip("10.1.2.3"), 8));
    EXPECT_EQ(s8.prefix, "10.");
    EXPECT_EQ(s8.placeholder, "1.50");
    auto full = AddressEntryShape::make(true, IPv4Subnet(ip("192.168.1.20"), 24));
    EXPECT_EQ(full.prefix, std::nullopt);
    EXPECT_EQ(full.fieldWidth, 170);
    EXPECT_EQ(full.placeholder, "192.168.1.50");
    EXPECT_EQ(full.switchTitle, "Usar só o final do IP");
    EXPECT_EQ(AddressEntryShape::make(false, std::nullopt), AddressEntryShape{});
    EXPECT_FALSE(AddressEntryShape::showsIssue(true, true, true, false));
    EXPECT_TRUE(AddressEntryShape::showsIssue(true, true, true, true));
    EXPECT_FALSE(AddressEntryShape::showsIssue(false, true, false, true));
}

HostSuggestion device(const char* address, std::vector<std::uint16_t> ports, std::string name = "PC") {
    return {ip(address), std::move(name), std::nullopt, std::move(ports)};
}

TEST(DeviceSuggestionsTest, OrderFilterAndRows) {
    auto sorted =
        DeviceSuggestions::sorted({device("10.0.0.20", {}), device("10.0.0.3", {3001}), device("10.0.0.100", {3000}),
                                   device("10.0.0.9", {}), device("10.0.0.50", {47474})},
                                  {probe("10.0.0.50")});
    std::vector<std::string> order;
    for (const auto& s : sorted) order.push_back(s.ip.description());
    EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.3", "10.0.0.100", "10.0.0.9", "10.0.0.20"}));
    EXPECT_TRUE(DeviceSuggestions::sorted({device("10.0.0.50", {})}, {probe("10.0.0.50")}).empty());

    EXPECT_EQ(DeviceSuggestions::shownCount(5, false), 5U);
    EXPECT_EQ(DeviceSuggestions::expandTitle(5, false), std::nullopt);
    EXPECT_EQ(DeviceSuggestions::shownCount(6, false), 5U);
    EXPECT_EQ(DeviceSuggestions::expandTitle(6, false), "Mostrar todos (6)");
    EXPECT_EQ(DeviceSuggestions::shownCount(6, true), 6U);
    EXPECT_EQ(DeviceSuggestions::expandTitle(6, true), "Mostrar menos");

    auto both = device("10.0.0.4", {3000, 47474});
    EXPECT_EQ(DeviceSuggestions::handedPort(both), 47474);
    EXPECT_EQ(DeviceSuggestions::symbol(both), "bolt.horizontal.circle.fill");
    EXPECT_EQ(DeviceSuggestions::badge(both), "porta 3000 aberta");
    EXPECT_EQ(DeviceSuggestions::help(both).rfind("A porta padrão do OpenSpeedTest está aberta. ", 0), 0U);
    auto tls = device("10.0.0.4", {3001});
    EXPECT_EQ(DeviceSuggestions::handedPort(tls), 3001);
    EXPECT_EQ(DeviceSuggestions::symbol(tls), "speedometer");
    EXPECT_EQ(DeviceSuggestions::badge(tls), "porta 3001 aberta");
    EXPECT_EQ(DeviceSuggestions::handedPort(device("10.0.0.4", {3000, 3001})), 3000);
    auto none = device("10.0.0.4", {22});
    EXPECT_EQ(DeviceSuggestions::handedPort(none), std::nullopt);
    EXPECT_EQ(DeviceSuggestions::symbol(none), "desktopcomputer");
    EXPECT_FALSE(DeviceSuggestions::tinted(none));
    EXPECT_EQ(DeviceSuggestions::help(none), "Usar este aparelho como alvo");
}

TEST(RecentTargetChipTest, ProbeHTTPSAndNamedTargets) {
    auto p = RecentTargetChip::make(LANTarget(ip("10.0.0.2"), 47474, false, std::nullopt, true));
    EXPECT_EQ(p.text, "10.0.0.2");
    EXPECT_EQ(p.help, "Testar de novo com o Kestrava Probe em 10.0.0.2");
    EXPECT_EQ(p.forgetTitle, "Esquecer 10.0.0.2");
    EXPECT_TRUE(p.tinted);
    auto s = RecentTargetChip::make(LANTarget(ip("10.0.0.3"), 3001));
    EXPECT_EQ(s.symbol, "lock.fill");
    EXPECT_EQ(s.text, "10.0.0.3:3001");
    EXPECT_EQ(s.help, "Testar de novo com https://10.0.0.3:3001");
    EXPECT_EQ(s.forgetTitle, "Esquecer 10.0.0.3:3001");
    auto n = RecentTargetChip::make(LANTarget(ip("10.0.0.4"), 3000, false, "NAS"));
    EXPECT_EQ(n.symbol, std::nullopt);
    EXPECT_EQ(n.text, "NAS · 10.0.0.4:3000");
}

}  // namespace
}  // namespace kestrava
