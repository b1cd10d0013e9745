// The fact texts about a probe, the editions and the update badge's content.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeUpdateBadgeContent.hpp"

namespace kestrava {
namespace {

using Interface = ProbeText::Interface;
using Kind = Interface::Kind;
using Info = ProbeText::Info;
using Variants = std::vector<std::vector<std::string>>;

Interface card(std::optional<Kind> kind, std::optional<double> mbps, std::string ip = "192.168.1.20") {
    Interface i;
    i.name = "eth0";
    i.adapter = "Realtek PCIe GbE";
    i.ip = std::move(ip);
    i.prefix = 24;
    i.kind = kind;
    i.linkMbps = mbps;
    return i;
}

Info sala() {
    Info info;
    info.name = "Sala";
    info.version = "1.2.0";
    info.os = "Windows 11 Pro 24H2 (26100)";
    info.cpuModel = "Intel Core i5-8500";
    info.address = IPv4Address(192, 168, 1, 20);
    info.interfaces = {card(Kind::ethernet, 1000)};
    return info;
}

DiscoveredProbe found(std::optional<std::string> os = std::nullopt) {
    DiscoveredProbe p;
    p.address = IPv4Address(192, 168, 1, 20);
    p.os = std::move(os);
    return p;
}

TEST(ProbeText, LinkByKindAndSpeed) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<Kind> kind;
        std::optional<double> mbps;
        std::optional<std::string> text;
    } cases[] = {
        {Kind::wifi, 866, "Wi-Fi"},
        {Kind::ethernet, 1000, "cabo 1 Gbps"},
        {Kind::ethernet, 2500, "cabo 2,5 Gbps"},
        {Kind::ethernet, 0, "cabo"},
        {Kind::ethernet, std::nullopt, "cabo"},
        {std::nullopt, 100, "100 Mbps"},
        {Kind::other, std::nullopt, std::nullopt},
        {Kind::other, inf, std::nullopt},
        {Kind::other, std::nan(""), std::nullopt},
        // Beyond a 64-bit count of bits: no speed at all.
        {Kind::ethernet, 1e14, "cabo"},
        {std::nullopt, 1e14, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeText::link(card(c.kind, c.mbps)), c.text) << c.mbps.value_or(-1);
}

TEST(ProbeText, DetailsHelpKeepsTheWholeSystemText) {
    EXPECT_EQ(ProbeText::detailsHelp(sala()),
              "Sala · Windows 11 Pro 24H2 (26100) · Kestrava Probe 1.2.0 · Realtek PCIe GbE · cabo 1 Gbps · Intel Core "
              "i5-8500. Clique para ver os detalhes.");
    Info onlyAddress;
    onlyAddress.address = IPv4Address(10, 0, 0, 7);
    EXPECT_EQ(ProbeText::detailsHelp(onlyAddress), "10.0.0.7. Clique para ver os detalhes.");
    EXPECT_EQ(ProbeText::detailsHelp(Info{}), "PC do Probe. Clique para ver os detalhes.");
    // Sent but empty: nothing to say, so nothing is joined for it.
    Info empty;
    empty.name = " \t";
    empty.os = "";
    empty.version = "";
    EXPECT_EQ(ProbeText::detailsHelp(empty), "PC do Probe. Clique para ver os detalhes.");
}

TEST(ProbeText, ShortSystem) {
    const struct {
        std::string os;
        std::optional<std::string> shortened;
    } cases[] = {
        {"Windows 11 Pro 24H2 (build 26100.4061)", "Windows 11 Pro"},
        {"macOS 26.0 (Build 25A354)", "macOS 26.0"},
        {"Ubuntu 24.04.2 LTS", "Ubuntu 24.04.2 LTS"},
        {"Windows 10 Home 22H2", "Windows 10 Home"},
        {"(x86_64)", std::nullopt},
        {"  (a) (b)  ", std::nullopt},
        {"Linux (x86_64) 6.1 (Debian)", "Linux 6.1"},
        {"Windows 11 24H2, Pro", "Windows 11 24H2, Pro"},  // a tag inside a piece stays
        {"Windows 11 24H22", "Windows 11 24H22"},
        {"Windows 11 24h2", "Windows 11 24h2"},
        {"Debian (sem fim", "Debian (sem fim"},  // unclosed: nothing to remove
        {"Fedora\t(40)", "Fedora"},
        {"Arch\xC2\xA0(rolling)", "Arch"},  // a no-break space goes with the part
        {"a   b", "a b"},
        {"\tLinux\t", "Linux"},
        {"Linux\n", "Linux\n"},  // line breaks are not trimmed
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeText::shortSystem(c.os), c.shortened) << c.os;
}

TEST(ProbeText, ShortSystemOfAMebibyteFromThePeerEndsQuickly) {
    const auto started = std::chrono::steady_clock::now();
    std::string open(1 << 20, '(');
    EXPECT_EQ(ProbeText::shortSystem(open), open);
    std::string spaces(1 << 20, ' ');
    spaces.back() = '(';
    EXPECT_EQ(ProbeText::shortSystem(spaces), "(");
    std::string parts;
    while (parts.size() < (1u << 20)) parts += " (x) 24H2 a";
    const auto shortened = ProbeText::shortSystem(parts);
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->substr(0, 5), "a a a");
    // Linear work; a backtracking matcher takes minutes (or overflows the stack) here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(ProbeText, FactVariants) {
    const Info full = sala();
    EXPECT_EQ(ProbeText::factVariants(full, found()), (Variants{{"Windows 11 Pro", "192.168.1.20", "cabo 1 Gbps"},
                                                                {"192.168.1.20", "cabo 1 Gbps"},
                                                                {"192.168.1.20"}}));
    Info systemOnly;
    systemOnly.os = "Ubuntu 24.04";
    EXPECT_EQ(ProbeText::factVariants(systemOnly, found()),
              (Variants{{"Ubuntu 24.04", "192.168.1.20"}, {"192.168.1.20"}}));
    Info linkOnly = sala();
    linkOnly.os.reset();
    EXPECT_EQ(ProbeText::factVariants(linkOnly, found()),
              (Variants{{"192.168.1.20", "cabo 1 Gbps"}, {"192.168.1.20"}}));
    EXPECT_EQ(ProbeText::factVariants(Info{}, found()), (Variants{{"192.168.1.20"}}));
    // The discovery record's system only when the description has none.
    EXPECT_EQ(ProbeText::factVariants(Info{}, found("Debian 12 (bookworm)")),
              (Variants{{"Debian 12", "192.168.1.20"}, {"192.168.1.20"}}));
    Info shortensToNothing;
    shortensToNothing.os = "(x)";
    EXPECT_EQ(ProbeText::factVariants(shortensToNothing, found("Debian 12")), (Variants{{"192.168.1.20"}}));
}

TEST(ProbeText, PeerLine) {
    Info info = sala();
    info.os = "Windows 11 Pro 24H2";
    info.interfaces[0].adapter = "Intel(R) Ethernet Connection I219-V";
    EXPECT_EQ(ProbeText::peerLine(info),
              "Windows 11 Pro 24H2 · Intel(R) Ethernet Connection I219-V · 1 Gbps (cabo) · 192.168.1.20");
    EXPECT_EQ(ProbeText::peerLine(Info{}), "");
    Info noKind = sala();
    noKind.os.reset();
    noKind.interfaces[0].kind.reset();
    noKind.interfaces[0].adapter.reset();
    EXPECT_EQ(ProbeText::peerLine(noKind), "eth0 · 1 Gbps · 192.168.1.20");
    Info wifi = sala();
    wifi.os = "";
    wifi.interfaces[0] = card(Kind::wifi, std::nullopt);
    EXPECT_EQ(ProbeText::peerLine(wifi), "Realtek PCIe GbE · Wi-Fi · 192.168.1.20");
    Info blankAdapter = sala();
    blankAdapter.os = " ";
    blankAdapter.interfaces[0].adapter = "";
    EXPECT_EQ(ProbeText::peerLine(blankAdapter), "eth0 · 1 Gbps (cabo) · 192.168.1.20");
    // A link of another kind reads as its speed, or not at all; never "outra".
    Info other = sala();
    other.os.reset();
    other.interfaces[0] = card(Kind::other, 2500);
    EXPECT_EQ(ProbeText::peerLine(other), "Realtek PCIe GbE · 2,5 Gbps · 192.168.1.20");
    other.interfaces[0] = card(Kind::other, std::nullopt);
    EXPECT_EQ(ProbeText::peerLine(other), "Realtek PCIe GbE · 192.168.1.20");
}

TEST(ProbePackage, CasesInOrderWithTheirTexts) {
    std::vector<std::string> menu;
    for (auto v : ProbePackage::allCases) menu.push_back(ProbePackage(v).menuTitle());
    EXPECT_EQ(menu,
              (std::vector<std::string>{"Para Windows (KestravaProbe.exe)…", "Para Linux e Raspberry Pi (ARM e x86)…",
                                        "Para Mac (barra de menus)…", "Para Android (APK)…"}));
    EXPECT_EQ(ProbePackage(ProbePackage::linux).title(), "Linux e Raspberry Pi");
    EXPECT_EQ(ProbePackage(ProbePackage::android).systemImage(), "iphone.gen3");
    EXPECT_EQ(ProbePackage(ProbePackage::linux).setupHint(),
              "No aparelho: tar xzf KestravaProbe-Linux.tar.gz, cd KestravaProbe-Linux e sudo sh instalar.sh.");
    EXPECT_EQ(ProbePackage(ProbePackage::windows).summary(),
              "KestravaProbe.exe, na bandeja do Windows 10 e 11. Se atualiza sozinho a partir da 1.2.0.");
    EXPECT_EQ(std::hash<ProbePackage>{}(ProbePackage::mac), 2u);
}

TEST(ProbeUpdateBadgeContent, EveryStatus) {
    using S = ProbeUpdateStatus;
    using C = ProbeUpdateBadgeContent;
    auto waiting = C::of(S::Waiting{"1.3.0"});
    EXPECT_EQ(waiting.text, "1.3.0 disponível");
    EXPECT_EQ(waiting.leading, C::Leading::symbol);
    EXPECT_EQ(waiting.help, "Atualiza sozinho quando o Probe ficar livre (sem teste em andamento).");
    auto restarting = C::of(S::Restarting{"1.3.0"});
    EXPECT_EQ(restarting.text, "reiniciando na 1.3.0…");
    EXPECT_EQ(restarting.help, std::nullopt);
    EXPECT_EQ(restarting.leading, C::Leading::spinner);
    auto updated = C::of(S::Updated{"1.3.0"});
    EXPECT_EQ(updated.shape, C::Shape::badge);
    EXPECT_EQ(updated.quality, Quality::excellent);
    EXPECT_EQ(updated.text, "atualizado · 1.3.0");
    auto manual = C::of(S::Manual{"1.0.0", "Instale a 1.3.0 uma vez."});
    EXPECT_EQ(manual.text, "1.0.0 · atualize");
    EXPECT_EQ(manual.help, "Instale a 1.3.0 uma vez.");
    EXPECT_EQ(manual.quality, Quality::fair);
    // A probe that never said its version: no " · atualize" hanging on nothing.
    for (const char* unknown : {"", "?"}) EXPECT_EQ(C::of(S::Manual{unknown, "r"}).text, "atualize") << unknown;
    auto failed = C::of(S::Failed{"sem espaço"});
    EXPECT_EQ(failed.text, "atualização falhou");
    EXPECT_EQ(failed.help, "sem espaço");
    EXPECT_EQ(failed.quality, Quality::poor);

    const struct {
        double progress;
        std::string text;
    } cases[] = {{0, "atualizando para 1.3.0 · 0%"},
                 {1, "atualizando para 1.3.0 · 100%"},
                 {0.995, "atualizando para 1.3.0 · 100%"},
                 {0.125, "atualizando para 1.3.0 · 13%"},
                 {0.994, "atualizando para 1.3.0 · 99%"},
                 {std::nan(""), "atualizando para 1.3.0 · 0%"},
                 {-0.5, "atualizando para 1.3.0 · 0%"},
                 {7, "atualizando para 1.3.0 · 100%"},
                 {std::numeric_limits<double>::infinity(), "atualizando para 1.3.0 · 0%"}};
    for (const auto& c : cases) {
        const auto content = C::of(S::Updating{"1.3.0", c.progress});
        EXPECT_EQ(content.text, c.text) << c.progress;
        EXPECT_GE(content.progress, 0);
        EXPECT_LE(content.progress, 1);
    }
    EXPECT_EQ(C::of(S::Updating{"1.3.0", 0.5}).help,
              "Enviando a versão nova, assinada; o Probe confere e reinicia sozinho.");

    EXPECT_EQ(C::placement(std::nullopt), C::Placement::tagOnly);
    EXPECT_EQ(C::placement(S::Waiting{"1"}), C::Placement::tagAndBadge);
    EXPECT_EQ(C::placement(S::Manual{"1", "r"}), C::Placement::tagAndBadge);
    for (const S& s : {S(S::Updating{"1", 0}), S(S::Restarting{"1"}), S(S::Updated{"1"}), S(S::Failed{"m"})})
        EXPECT_EQ(C::placement(s), C::Placement::badgeOnly);
}

}  // namespace
}  // namespace kestrava
