#include "ProbeMenuBar/Permissions/FirewallChecker.hpp"
#include "Support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrava {
namespace {

using namespace std::chrono_literals;
using G = FirewallStatus::Global;
using A = FirewallStatus::AppRule;
using V = FirewallStatus::Verdict;

class FirewallCheckerTest : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) {
        auto path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    // Nothing of the Linux front ends, so that only what a test sets is read.
    FirewallChecker::Tools none() {
        FirewallChecker::Tools tools;
        tools.applicationFirewall = (folder / "absent").string();
        tools.firewallCmd.clear();
        tools.ufw.clear();
        tools.nft.clear();
        tools.ufwConfiguration = (folder / "absent.conf").string();
        return tools;
    }
    testing::TempFolder folder;
    const std::vector<std::string> paths{"/opt/kestrava/bin/kestrava-probe", "/opt/kestrava/bin"};
};

// A stand-in for the application-firewall tool that answers each argument.
std::string applicationFirewallBody(const std::string& global, const std::string& list, const std::string& blockAll,
                                    const std::string& stealth) {
    return "case \"$1\" in\n"
           "--getglobalstate) printf '%s\\n' '" +
           global +
           "' ;;\n"
           "--listapps) printf '" +
           list +
           "' ;;\n"
           "--getblockall) printf '%s\\n' '" +
           blockAll +
           "' ;;\n"
           "--getstealthmode) printf '%s\\n' '" +
           stealth +
           "' ;;\n"
           "esac";
}

TEST_F(FirewallCheckerTest, TheApplicationFirewallToolIsAskedOneArgumentAtATime) {
    auto tools = none();
    tools.applicationFirewall =
        script("socketfilterfw",
               applicationFirewallBody("Firewall is enabled. (State = 1)",
                                       "ALF: total number of apps = 1\\n\\n1 : /opt/kestrava/bin/kestrava-probe\\n"
                                       "\\t( Allow incoming connections )\\n",
                                       "Block all INCOMING connections: DISABLED", "Stealth mode enabled"));
    auto status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status, (FirewallStatus{G::on, false, true, A::allowed, paths.front()}));
    EXPECT_EQ(status.verdict(), V::allowed);
}

TEST_F(FirewallCheckerTest, ApplicationFirewallWithoutGlobalOutputIsAllUnknown) {
    auto tools = none();
    auto marker = folder / "listed";
    tools.applicationFirewall =
        script("socketfilterfw",
               "case \"$1\" in --getglobalstate) printf '  \\n' ;; *) touch '" + marker.string() + "' ;; esac");
    auto status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status, (FirewallStatus{G::unknown, std::nullopt, std::nullopt, A::unknown, paths.front()}));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing else is run";
}

TEST_F(FirewallCheckerTest, AHangingToolGivesUnknownWithinTheBudgetAndLeavesNoZombie) {
    auto tools = none();
    tools.applicationFirewall = script("socketfilterfw", "exec sleep 30");
    auto began = std::chrono::steady_clock::now();
    auto status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3500ms);
    EXPECT_EQ(status.verdict(), V::unknown);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);

    // The same through the Linux front ends: each waits, the whole check does not.
    tools = none();
    tools.firewallCmd = {script("firewall-cmd", "echo running; exec sleep 30")};
    tools.ufw = {script("ufw", "exec sleep 30")};
    tools.nft = {script("nft", "exec sleep 30")};
    began = std::chrono::steady_clock::now();
    status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3500ms);
    EXPECT_EQ(status.global, G::on);
    EXPECT_EQ(status.verdict(), V::unknown);
}

TEST_F(FirewallCheckerTest, LinuxFrontEndsInTheirOrder) {
    auto tools = none();
    tools.firewallCmd = {
        script("firewall-cmd", "case \"$1\" in --state) echo 'not running'; exit 252 ;; esac; exit 1")};
    tools.ufw = {script("ufw", "echo 'ERROR: You need to be root to run this script' >&2; exit 1")};
    std::ofstream(folder / "ufw.conf") << "ENABLED=yes\n";
    tools.ufwConfiguration = (folder / "ufw.conf").string();
    auto status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status.global, G::on) << "ufw's switch, readable by everyone";
    EXPECT_EQ(status.app, A::unknown);

    std::ofstream(folder / "ufw.conf") << "ENABLED=no\n";
    status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status.verdict(), V::off) << "both front ends off, nftables not readable";

    tools.firewallCmd = {
        script("firewall-cmd2",
               "case \"$1\" in --state) echo running ;; --query-panic) echo no ;;\n"
               "--list-all) printf 'public (active)\\n  target: default\\n  ports: 47474/tcp 47474/udp\\n' ;;\n"
               "esac")};
    status = FirewallChecker::check(paths, 47474, tools);
    FirewallStatus expected{G::on, false, std::nullopt, A::allowed, paths.front()};
    expected.tool = FirewallStatus::Tool::firewalld;
    EXPECT_EQ(status, expected);

    tools.firewallCmd = {
        script("firewall-cmd3", "case \"$1\" in --state) echo running ;; --query-panic) echo yes ;; esac")};
    EXPECT_EQ(FirewallChecker::check(paths, 47474, tools).verdict(), V::blockAll);

    tools = none();
    tools.ufw = {script("ufw2", "printf 'Status: active\\nDefault: deny (incoming), allow (outgoing)\\n'")};
    expected = FirewallStatus{G::on, std::nullopt, std::nullopt, A::blocked, ""};
    expected.tool = FirewallStatus::Tool::ufw;
    EXPECT_EQ(FirewallChecker::check({}, 47474, tools), expected);

    tools = none();
    EXPECT_EQ(FirewallChecker::check(paths, 47474, tools).verdict(), V::unknown) << "nothing readable";
    // Only nftables, and it cannot be read: its own commands, not ufw's.
    tools.nft = {script("nft-unreadable", "echo 'Operation not permitted' >&2; exit 1")};
    status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status.verdict(), V::unknown);
    EXPECT_EQ(status.tool, FirewallStatus::Tool::nftables);
    ASSERT_FALSE(status.commands(47474).empty());
    EXPECT_EQ(status.commands(47474).front(), "sudo nft list ruleset");
}

// No firewall tool installed at all is told apart from tools that cannot be
// read; one tool present, even unreadable, keeps the unknown status.
TEST_F(FirewallCheckerTest, NoFirewallToolInstalled) {
    auto tools = none();
    for (auto* source : {&tools.firewallCmd, &tools.ufw, &tools.nft, &tools.iptables})
        *source = {(folder / "absent").string()};
    auto status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_EQ(status, FirewallStatus::withoutFirewallTool(paths.front()));
    EXPECT_TRUE(FirewallStatus::isOK(status.verdict()));

    tools.iptables = {script("iptables", "echo 'iptables: Permission denied (you must be root).' >&2; exit 4")};
    status = FirewallChecker::check(paths, 47474, tools);
    EXPECT_FALSE(status.noFirewallTool);
    EXPECT_EQ(status.verdict(), V::unknown);
}

TEST(FirewallCheckerPaths, ExecutableThenItsFolder) {
    EXPECT_EQ(FirewallChecker::appPaths("/usr/bin/kestrava-probe"),
              (std::vector<std::string>{"/usr/bin/kestrava-probe", "/usr/bin"}));
    EXPECT_TRUE(FirewallChecker::appPaths("").empty());
    EXPECT_FALSE(FirewallChecker::currentExecutable().empty());
}

// A real nftables ruleset, loaded in a network namespace of the test's own.
class FirewallCheckerNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        if (::access("/usr/sbin/nft", X_OK) != 0) GTEST_SKIP() << "nft is not installed";
        name = "kvfw" + std::to_string(::getpid());
        if (std::system(("ip netns add " + name + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "ip netns failed";
        created = true;
    }
    void TearDown() override {
        if (created) std::system(("ip netns del " + name + " 2>/dev/null").c_str());
    }
    void load(const std::string& ruleset) {
        auto file = folder / "rules.nft";
        std::ofstream(file) << "flush ruleset\n" << ruleset;
        ASSERT_EQ(std::system(("ip netns exec " + name + " nft -f '" + file.string() + "'").c_str()), 0);
    }
    FirewallChecker::Tools tools() {
        FirewallChecker::Tools t;
        t.applicationFirewall = (folder / "absent").string();
        t.firewallCmd.clear();
        t.ufw.clear();
        t.nft = {"/usr/bin/ip", "netns", "exec", name, "/usr/sbin/nft"};
        if (::access("/usr/bin/ip", X_OK) != 0) t.nft[0] = "/sbin/ip";
        return t;
    }
    std::string name;
    bool created = false;
    testing::TempFolder folder;
};

TEST_F(FirewallCheckerNamespace, ReadsTheLiveRuleset) {
    EXPECT_EQ(FirewallChecker::check({"/x"}, 47474, tools()).verdict(), V::off) << "empty ruleset";

    load(
        "table inet filter {\n chain input {\n  type filter hook input priority 0; policy drop;\n"
        "  ct state established,related accept\n  iif \"lo\" accept\n"
        "  tcp dport { 22, 47474 } counter accept comment \"kestrava\"\n  udp dport 47000-48000 accept\n }\n}\n");
    EXPECT_EQ(FirewallChecker::check({"/x"}, 47474, tools()).verdict(), V::allowed);
    EXPECT_EQ(FirewallChecker::check({"/x"}, 47475, tools()).verdict(), V::blocked);

    load(
        "table inet filter {\n chain input {\n  type filter hook input priority 0; policy accept;\n"
        "  tcp dport 47474 reject\n }\n}\n");
    EXPECT_EQ(FirewallChecker::check({"/x"}, 47474, tools()).verdict(), V::blocked);
}

}  // namespace
}  // namespace kestrava
