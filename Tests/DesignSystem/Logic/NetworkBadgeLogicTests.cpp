#include "DesignSystem/Logic/NetworkRequirement.hpp"
#include "DesignSystem/Logic/RouteBadgeContent.hpp"

#include <gtest/gtest.h>

using namespace kestrava;
using Status = LocalNetworkAccess::Status;

namespace {

NetInterface iface(std::string name, InterfaceKind kind, bool link, std::vector<const char*> subnets,
                   std::optional<std::uint64_t> speed = std::nullopt) {
    NetInterface i;
    i.bsdName = "eth0";
    i.displayName = std::move(name);
    i.kind = kind;
    i.isUp = true;
    i.hasLink = link;
    for (auto s : subnets) i.ipv4.push_back(*IPv4Subnet::parse(s));
    i.linkSpeedBitsPerSecond = speed;
    return i;
}

}  // namespace

TEST(RouteBadgeContent, Table) {
    struct Row {
        std::optional<NetInterface> selected;
        RouteBadgeContent expected;
    };
    const Row rows[] = {
        {std::nullopt, {"network.slash", false, "Nenhuma interface", std::nullopt, std::nullopt}},
        {iface("Wi-Fi", InterfaceKind::wifi, true, {"192.168.1.50/24"}, 866'000'000),
         {"wifi", true, "Por Wi-Fi", "192.168.1.50", std::nullopt}},
        {iface("Ethernet", InterfaceKind::ethernet, true, {"10.0.0.21/8"}, 1'000'000'000),
         {"cable.connector.horizontal", true, "Por Ethernet", "10.0.0.21", "1 Gbps"}},
        {iface("Ethernet", InterfaceKind::ethernet, true, {"10.0.0.21/8"}, 0),
         {"cable.connector.horizontal", true, "Por Ethernet", "10.0.0.21", "—"}},
        {iface("Ethernet", InterfaceKind::ethernet, true, {"10.0.0.21/8"}, 2'500'000'000),
         {"cable.connector.horizontal", true, "Por Ethernet", "10.0.0.21", "2,5 Gbps"}},
        {iface("USB LAN", InterfaceKind::ethernet, true, {"169.254.7.9/16"}),
         {"cable.connector.horizontal", false, "Por USB LAN", "169.254.7.9", std::nullopt}},
        {iface("Ponte", InterfaceKind::bridge, false, {}),
         {"point.3.connected.trianglepath.dotted", false, "Por Ponte", std::nullopt, std::nullopt}},
        {iface("VPN", InterfaceKind::vpn, true, {"169.254.1.1/16", "100.64.3.4/10"}),
         {"lock.shield", true, "Por VPN", "100.64.3.4", std::nullopt}},
    };
    for (const auto& r : rows) {
        auto got = RouteBadgeContent::make(r.selected);
        EXPECT_EQ(got.symbol, r.expected.symbol);
        EXPECT_EQ(got.accent, r.expected.accent) << got.title;
        EXPECT_EQ(got.title, r.expected.title);
        EXPECT_EQ(got.address, r.expected.address) << got.title;
        EXPECT_EQ(got.linkSpeed, r.expected.linkSpeed) << got.title;
    }
}

TEST(NetworkRequirement, FirstMatchingCaseDecides) {
    auto connected = iface("Ethernet", InterfaceKind::ethernet, true, {"192.168.0.10/24"});
    auto linkLocal = iface("Ethernet", InterfaceKind::ethernet, true, {"169.254.7.9/16"});
    auto unplugged = iface("Ethernet", InterfaceKind::ethernet, false, {});
    const std::string dhcp = "Há link, mas a interface ainda não recebeu um endereço IPv4 (DHCP).";
    const std::string cable =
        "Conecte o cabo ou o Wi-Fi, ou escolha outra interface no seletor da barra de ferramentas.";

    struct Row {
        std::optional<NetInterface> selected;
        Status status;
        bool needs;
        std::optional<std::string> title;  // none: nothing shown
        NoticeKind kind;
        std::string message;
    };
    const Row rows[] = {
        {std::nullopt, Status::denied, true, "Nenhuma interface de rede ativa", NoticeKind::warning,
         "Conecte o Wi-Fi ou um cabo de rede."},
        {linkLocal, Status::denied, true, "Ethernet sem conexão", NoticeKind::warning, dhcp},
        {unplugged, Status::granted, false, "Ethernet sem conexão", NoticeKind::warning, cable},
        {connected, Status::denied, true, "O sistema está bloqueando o acesso à rede local", NoticeKind::error, ""},
        {connected, Status::denied, false, std::nullopt, NoticeKind::info, ""},
        {connected, Status::granted, true, std::nullopt, NoticeKind::info, ""},
        {connected, Status::unknown, true, std::nullopt, NoticeKind::info, ""},
    };
    for (const auto& r : rows) {
        auto got = NetworkRequirement::evaluate(r.selected, r.status, r.needs);
        ASSERT_EQ(got.has_value(), r.title.has_value()) << (r.title ? *r.title : "nothing");
        if (!got) continue;
        EXPECT_EQ(got->title, *r.title);
        EXPECT_EQ(got->kind, r.kind);
        if (!r.message.empty()) {
            EXPECT_EQ(got->message, r.message);
        }
        if (r.kind == NoticeKind::error) {
            EXPECT_EQ(got->actionTitle, "Abrir Privacidade e Segurança");
            EXPECT_EQ(got->actionURL, LocalNetworkAccess::settingsURL());
        } else {
            EXPECT_FALSE(got->actionTitle);
            EXPECT_FALSE(got->actionURL);
        }
    }
}
