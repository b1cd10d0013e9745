#include "ProbeMenuBar/Permissions/FirewallParser.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrava {
namespace {

using G = FirewallStatus::Global;
using A = FirewallStatus::AppRule;
using V = FirewallStatus::Verdict;

TEST(FirewallParser, GlobalStateFromTheStateNumberOrThePhrases) {
    struct Case {
        const char* text;
        G global;
        std::optional<bool> blockAll;
    };
    const Case cases[] = {
        {"Firewall is enabled. (State = 1)", G::on, std::nullopt},
        {"Firewall is disabled. (State = 0)", G::off, std::nullopt},
        {"Firewall is blocking all non-essential incoming connections. (State = 2)", G::on, true},
        {"O Firewall está ativado. ( estado=1 )", G::on, std::nullopt},
        {"(STATE = 0)", G::off, std::nullopt},
        {"Firewall is on", G::on, std::nullopt},
        {"Firewall is off", G::off, std::nullopt},
        {"O Firewall está DESATIVADO.", G::off, std::nullopt},
        {"Firewall desligado", G::off, std::nullopt},
        {"Firewall ativado", G::on, std::nullopt},
        {"Firewall ligado", G::on, std::nullopt},
        {"Enabled", G::on, std::nullopt},
        {"(State = x)", G::unknown, std::nullopt},
        {"(State = 99999999999999999999999)", G::unknown, std::nullopt},
        {"qualquer outra coisa", G::unknown, std::nullopt},
        {"", G::unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        auto [global, blockAll] = FirewallParser::globalState(c.text);
        EXPECT_EQ(global, c.global) << c.text;
        EXPECT_EQ(blockAll, c.blockAll) << c.text;
    }
}

TEST(FirewallParser, BlockAllPhrases) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"Block all INCOMING connections: ENABLED", true},
        {"Block all INCOMING connections: DISABLED", false},
        {"Firewall has unknown block all state, enabled", std::nullopt},
        {"Undefined block all", std::nullopt},
        {"enabled", std::nullopt},
        {"Bloquear todas as conexões de entrada: ativado", true},
        {"Bloquear todas as conexões de entrada: desativado", false},
        {"O Firewall está bloqueando todas as conexões", true},
        {"Bloqueio total ligado", true},
        {"Bloquear tudo: desligado", false},
        {"Block all non-essential", true},
        {"bloquear todas: nao essenciais", true},
        {"Block all", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewallParser::blockAll(c.text), c.expected) << c.text;
}

TEST(FirewallParser, StealthModePhrases) {
    struct Case {
        const char* text;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"Stealth mode enabled", true},        {"Stealth mode disabled", false},
        {"Firewall stealth mode is on", true}, {"Firewall stealth mode is off", false},
        {"Modo furtivo ativado", true},        {"Modo furtivo desativado", false},
        {"Modo furtivo: ?", std::nullopt},     {"Firewall is enabled", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewallParser::stealthMode(c.text), c.expected) << c.text;
}

TEST(FirewallParser, ListAppsGrammar) {
    const char* text =
        "( Allow incoming connections )\n"  // before any entry: ignored
        "ALF: total number of apps = 4\n"
        "\n"
        "1 :  /Applications/Other.app \n"
        " \t( Allow incoming connections )\n"
        "( Block incoming connections )\n"  // the entry is already decided
        "2 : /Applications/Kestrava Probe.app///\n"
        "(Bloquear conexões de entrada)\n"
        "x : /not/an/entry\n"
        "+3 : /Applications/Third.app\n"
        "(nothing useful)\n"
        "-4 : /Applications/Fourth.app\n"
        "(Permitir conexões de entrada)\n";
    auto apps = FirewallParser::listApps(text);
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[0], (FirewallParser::ListedApp{"/Applications/Other.app", true}));
    EXPECT_EQ(apps[1], (FirewallParser::ListedApp{"/Applications/Kestrava Probe.app///", false}));
    EXPECT_EQ(apps[2], (FirewallParser::ListedApp{"/Applications/Third.app", std::nullopt}));
    EXPECT_EQ(apps[3], (FirewallParser::ListedApp{"/Applications/Fourth.app", true}));
}

TEST(FirewallParser, AppRuleMatchesEitherPathAndTheLastEntryWins) {
    const std::vector<std::string> paths{"/Applications/Kestrava Probe.app",
                                         "/Applications/Kestrava Probe.app/Contents/MacOS/Kestrava Probe"};
    struct Case {
        const char* list;
        A expected;
        const char* what;
    };
    const Case cases[] = {
        {"1 : /Applications/Kestrava Probe.app//\n(Allow incoming connections)", A::allowed, "trailing slashes"},
        {"1 : /Applications/Kestrava Probe.app\n(Allow)\n2 : /Applications/Kestrava Probe.app\n(Block)", A::blocked,
         "listed twice"},
        {"1 : /Applications/Kestrava Probe.app", A::unknown, "no rule line"},
        {"1 : /Applications/Other.app\n(Allow)", A::notListed, "another app"},
        {"", A::notListed, "empty list"},
        {"1 : /Applications/./x/../Kestrava Probe.app/Contents/MacOS/Kestrava Probe\n(Permitido)", A::allowed,
         "executable path, dots"},
        {"1 : /applications/kestrava probe.app\n(Allow)", A::notListed, "case-sensitive"},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewallParser::appRule(c.list, paths), c.expected) << c.what;
    EXPECT_EQ(FirewallParser::appRule("1 : /x\n(Allow)", {}), A::notListed);
}

TEST(FirewallParser, StandardizedPaths) {
    ::setenv("HOME", "/home/tec", 1);
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/", "/"},
        {"///", "/"},
        {"/a//b/", "/a/b"},
        {"/a/./b/../c", "/a/c"},
        {"/../a", "/a"},
        {"~/x/", "/home/tec/x"},
        {"~", "/home/tec"},
        {"a/../../b", "../b"},
        {"~other/x", "~other/x"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FirewallParser::standardized(c.in), c.out) << c.in;
}

TEST(FirewallStatus, VerdictTableTitlesAndMessages) {
    struct Case {
        G global;
        std::optional<bool> blockAll;
        A app;
        V verdict;
    };
    const Case cases[] = {
        {G::off, true, A::blocked, V::off},
        {G::off, std::nullopt, A::unknown, V::off},
        {G::on, true, A::allowed, V::blockAll},
        {G::on, false, A::allowed, V::allowed},
        {G::on, std::nullopt, A::blocked, V::blocked},
        {G::on, false, A::notListed, V::willAsk},
        {G::on, std::nullopt, A::unknown, V::unknown},
        {G::unknown, true, A::allowed, V::unknown},
    };
    for (const Case& c : cases) {
        for (std::optional<bool> stealth :
             {std::optional<bool>{}, std::optional<bool>{true}, std::optional<bool>{false}}) {
            FirewallStatus s{c.global, c.blockAll, stealth, c.app, "/x"};
            EXPECT_EQ(s.verdict(), c.verdict);
            FirewallStatus plain{c.global, c.blockAll, std::nullopt, c.app, "/x"};
            EXPECT_EQ(s.title(), plain.title());
            EXPECT_EQ(s.message(), plain.message());
        }
    }
    FirewallStatus allowed{G::on, false, std::nullopt, A::allowed, ""};
    EXPECT_EQ(allowed.title(), "Firewall: Kestrava Probe liberado");
    FirewallStatus unknown{G::unknown, std::nullopt, std::nullopt, A::unknown, ""};
    EXPECT_EQ(unknown.title(), "Não foi possível verificar o Firewall");
    EXPECT_EQ(unknown.message(),
              "Confira no firewall do sistema (ufw, firewalld ou nftables) se a porta do Kestrava Probe está liberada "
              "em TCP e UDP para conexões de entrada: no terminal, os comandos abaixo mostram as regras e liberam a "
              "porta.");
    // No firewall tool at all: said plainly, and nothing to fix.
    FirewallStatus none = FirewallStatus::withoutFirewallTool("/x");
    EXPECT_EQ(none.verdict(), V::off);
    EXPECT_EQ(none.title(), "Nenhum firewall encontrado neste computador");
    EXPECT_EQ(none.message(),
              "Nenhuma ferramenta de firewall (ufw, firewalld, nftables ou iptables) está instalada neste computador: "
              "nada bloqueia o Kestrava Probe, a menos que outro programa o faça.");
    EXPECT_NE(none, (FirewallStatus{G::off, std::nullopt, std::nullopt, A::unknown, "/x"}));
    EXPECT_EQ(FirewallStatus::allowPortAdvice(47474),
              "Para liberar, permita conexões de entrada na porta 47474 em TCP e UDP (no terminal, com os comandos "
              "abaixo).");
    FirewallStatus willAsk{G::on, std::nullopt, std::nullopt, A::notListed, ""};
    EXPECT_EQ(willAsk.title(), "Firewall ativo: o sistema vai perguntar");
    EXPECT_TRUE(FirewallStatus::isOK(V::off));
    EXPECT_TRUE(FirewallStatus::isOK(V::allowed));
    EXPECT_TRUE(FirewallStatus::isProblem(V::blocked));
    EXPECT_TRUE(FirewallStatus::isProblem(V::blockAll));
    EXPECT_FALSE(FirewallStatus::isOK(V::willAsk) || FirewallStatus::isProblem(V::willAsk));
    EXPECT_FALSE(FirewallStatus::isOK(V::unknown) || FirewallStatus::isProblem(V::unknown));
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// The commands follow the tool whose rules count: firewalld's last past a
// reload, nftables gets its own, and with no known tool each front end's.
TEST(FirewallStatus, CommandsForTheToolThatIsPresent) {
    using T = FirewallStatus::Tool;
    using G = FirewallStatus::Global;
    using A = FirewallStatus::AppRule;
    using Commands = std::vector<std::string>;
    EXPECT_EQ(FirewallStatus::allowPortCommands(5000, T::ufw),
              (Commands{"sudo ufw allow 5000/tcp", "sudo ufw allow 5000/udp"}));
    EXPECT_EQ(FirewallStatus::allowPortCommands(5000, T::firewalld),
              (Commands{"sudo firewall-cmd --permanent --add-port=5000/tcp --add-port=5000/udp",
                        "sudo firewall-cmd --reload"}));
    EXPECT_EQ(FirewallStatus::allowPortCommands(5000, T::nftables),
              Commands{"sudo nft insert rule inet filter input meta l4proto { tcp, udp } th dport 5000 accept"});
    EXPECT_EQ(FirewallStatus::allowPortCommands(5000, T::iptables),
              (Commands{"sudo iptables -I INPUT -p tcp --dport 5000 -j ACCEPT",
                        "sudo iptables -I INPUT -p udp --dport 5000 -j ACCEPT"}));
    const Commands unknownTool = FirewallStatus::allowPortCommands(5000, T::none);
    EXPECT_EQ(unknownTool.size(), 5u);
    for (const std::string& command : unknownTool)
        if (command.find("firewall-cmd --add-port") != std::string::npos) ADD_FAILURE() << "lost at the next reload";

    FirewallStatus unread{G::unknown, std::nullopt, std::nullopt, A::unknown, ""};
    unread.tool = T::nftables;
    EXPECT_EQ(unread.commands(47474),
              (Commands{"sudo nft list ruleset",
                        "sudo nft insert rule inet filter input meta l4proto { tcp, udp } th dport 47474 accept"}));
    EXPECT_NE(unread.message().find("os comandos abaixo mostram as regras"), std::string::npos);
    FirewallStatus blocked{G::on, std::nullopt, std::nullopt, A::blocked, ""};
    blocked.tool = T::ufw;
    EXPECT_EQ(blocked.commands(47474), (Commands{"sudo ufw allow 47474/tcp", "sudo ufw allow 47474/udp"}));
    FirewallStatus allowed{G::on, std::nullopt, std::nullopt, A::allowed, ""};
    EXPECT_TRUE(allowed.commands(47474).empty());
}

}  // namespace
}  // namespace kestrava
