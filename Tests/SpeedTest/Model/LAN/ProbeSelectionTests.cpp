#include "SpeedTest/Model/LAN/ProbeSelection.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

namespace kestrava {
namespace {

IPv4Address ip(const char* text) { return *IPv4Address::parse(text); }

DiscoveredProbe probe(const char* address, std::optional<std::string> name, bool busy = false) {
    DiscoveredProbe p;
    p.address = ip(address);
    p.name = std::move(name);
    p.busy = busy;
    p.tcpPort = 47474;
    return p;
}

std::vector<std::string> addresses(const std::vector<DiscoveredProbe>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.address.description());
    return out;
}

TEST(ProbeSelection, ASilentProbeLingersUntilItsMissesReachTheLimit) {
    EXPECT_TRUE(ProbeSelection::merge({}, {}, {}, 2).probes.empty());
    const auto a = probe("10.0.0.1", "A", true);
    const auto b = probe("10.0.0.2", "B");
    auto first = ProbeSelection::merge({}, {}, {a, b}, 2);
    EXPECT_EQ(first.misses, (std::map<IPv4Address, int>{{a.address, 0}, {b.address, 0}}));
    auto second = ProbeSelection::merge(first.probes, first.misses, {b}, 2);
    ASSERT_EQ(second.probes.size(), 2u);
    EXPECT_TRUE(second.probes[0].busy) << "the last record stays as it was";
    EXPECT_EQ(second.misses.at(a.address), 1);
    auto third = ProbeSelection::merge(second.probes, second.misses, {b}, 2);
    EXPECT_EQ(addresses(third.probes), (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(third.misses.count(a.address), 0u);
    // Answering again resets the count and takes the new record.
    auto back = ProbeSelection::merge(second.probes, second.misses, {probe("10.0.0.1", "A"), b}, 2);
    EXPECT_EQ(back.misses.at(a.address), 0);
    EXPECT_FALSE(back.probes[0].busy);

    for (int limit : {0, 1}) EXPECT_EQ(ProbeSelection::merge(first.probes, first.misses, {b}, limit).probes.size(), 1u);
    auto m = ProbeSelection::merge(first.probes, first.misses, {b}, 3);
    m = ProbeSelection::merge(m.probes, m.misses, {b}, 3);
    EXPECT_EQ(m.probes.size(), 2u);
    m = ProbeSelection::merge(m.probes, m.misses, {b}, 3);
    EXPECT_EQ(m.probes.size(), 1u);
}

TEST(ProbeSelection, OrderByNameWithNumbersByValueThenByAddress) {
    auto merged =
        ProbeSelection::merge({}, {},
                              {probe("10.0.0.20", "probe 10"), probe("10.0.0.21", "probe 2"), probe("10.0.0.10", "Lab"),
                               probe("10.0.0.9", "Lab"), probe("10.0.0.3", std::nullopt), probe("10.0.0.4", "  ")},
                              2);
    EXPECT_EQ(addresses(merged.probes),
              (std::vector<std::string>{"10.0.0.3", "10.0.0.4", "10.0.0.9", "10.0.0.10", "10.0.0.21", "10.0.0.20"}));
    // Accents fold: "Área" sits between "alpha" and "beta", not before them.
    merged = ProbeSelection::merge(
        {}, {}, {probe("10.0.0.1", "beta"), probe("10.0.0.2", "Área"), probe("10.0.0.3", "alpha")}, 2);
    EXPECT_EQ(addresses(merged.probes), (std::vector<std::string>{"10.0.0.3", "10.0.0.2", "10.0.0.1"}));
}

TEST(ProbeSelection, ResolveKeepsTheCurrentThenTriesTheRememberedThenTheOnlyOne) {
    const auto old = probe("10.0.0.1", "Old");
    const auto cafe = probe("10.0.0.5", "CAFE");
    using O = ProbeSelection::Outcome;
    // The current probe still listed wins over any remembered choice.
    EXPECT_EQ(ProbeSelection::resolve({old, cafe}, old, ProbeChoice{cafe.address, "CAFE"}), (O{old.address, {}}));
    // Accents and case do not matter.
    EXPECT_EQ(ProbeSelection::resolve({cafe, probe("10.0.0.6", "X")}, old, ProbeChoice{cafe.address, "Café"}),
              (O{cafe.address, old}));
    // A remembered name found at another address.
    const auto other = probe("10.0.0.5", "Other");
    const auto lab = probe("10.0.0.9", "Lab");
    EXPECT_EQ(ProbeSelection::resolve({other, lab, probe("10.0.0.11", "Z")}, std::nullopt,
                                      ProbeChoice{ip("10.0.0.5"), "Lab"}),
              (O{lab.address, {}}));
    // Two candidates (one without a name): no choice by name, and three listed.
    EXPECT_EQ(ProbeSelection::resolve({other, lab, probe("10.0.0.12", std::nullopt)}, std::nullopt,
                                      ProbeChoice{ip("10.0.0.5"), "Lab"}),
              (O{}));
    // The current probe was the remembered one: only the single-probe rule.
    EXPECT_EQ(ProbeSelection::resolve({other, lab}, old, ProbeChoice{old.address, "Old"}), (O{std::nullopt, old}));
    EXPECT_EQ(ProbeSelection::resolve({lab}, old, ProbeChoice{old.address, "Old"}), (O{lab.address, old}));
    EXPECT_EQ(ProbeSelection::resolve({lab}, std::nullopt, std::nullopt), (O{lab.address, {}}));
    // A remembered address whose probe lost its name still matches.
    EXPECT_EQ(ProbeSelection::resolve({probe("10.0.0.5", std::nullopt), lab}, std::nullopt,
                                      ProbeChoice{ip("10.0.0.5"), "Lab"}),
              (O{ip("10.0.0.5"), {}}));
}

TEST(ProbeSelection, TheBusyPeerIsTheFirstDottedGroupOfFour) {
    struct Case {
        const char* text;
        std::optional<IPv4Address> peer;
    };
    for (const Case c : {Case{"Teste TCP em andamento com 192.168.0.12 (Kestrava)", ip("192.168.0.12")},
                         Case{"cliente 300.1.1.1 depois 10.0.0.1", std::nullopt}, Case{"", std::nullopt},
                         Case{"1234.5.6.7", ip("234.5.6.7")},
                         Case{"1.2.3.4567 e 10.0.0.2", std::nullopt},  // reads 1.2.3.456, which is no address
                         Case{"versão 1.3.0 de 10.0.0.9", ip("10.0.0.9")}, Case{"sem endereço", std::nullopt}})
        EXPECT_EQ(ProbeSelection::busyPeer(c.text), c.peer) << c.text;
}

// A busy probe is busy with one of our own clients when its notice names one
// of them or no one; a notice naming anyone else is another client's test.
TEST(ProbeSelection, ABusyNoticeNamingNoOneOrOneOfOursIsOurOwnTest) {
    const std::set<IPv4Address> ours{ip("10.61.0.2"), ip("10.61.0.7")};
    struct Case {
        std::optional<std::string> text;
        bool ours;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"", true}, Case{"Tente de novo em instantes.", true},
                          Case{"O Kestrava Probe está ocupado com teste de velocidade de 10.61.0.2.", true},
                          Case{"ocupado com 10.61.0.7", true},
                          Case{"O Kestrava Probe está ocupado com teste de velocidade de 10.61.0.9.", false},
                          Case{"ocupado com 127.0.0.1", false}})
        EXPECT_EQ(ProbeSelection::busyWithOneOf(c.text, ours), c.ours) << c.text.value_or("(no notice)");
    EXPECT_FALSE(ProbeSelection::busyWithOneOf("de 10.61.0.2", {})) << "no client of ours: anyone named is another";
}

TEST(ProbeChoice, ReadsAnAddressAndAnOptionalName) {
    auto choice = nlohmann::json::parse(R"({"address":"10.0.0.7","name":null,"extra":1})").get<ProbeChoice>();
    EXPECT_EQ(choice, (ProbeChoice{ip("10.0.0.7"), std::nullopt}));
    for (const char* bad : {R"({"name":"Lab"})", R"({"address":7})", R"({"address":"10.0.0.300"})", "[]"})
        EXPECT_ANY_THROW(nlohmann::json::parse(bad).get<ProbeChoice>()) << bad;
    EXPECT_EQ(nlohmann::json(ProbeChoice{ip("10.0.0.7"), std::nullopt}).dump(), R"({"address":"10.0.0.7"})");
}

}  // namespace
}  // namespace kestrava
