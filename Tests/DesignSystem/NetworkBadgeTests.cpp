#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/RouteBadge.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "Platform/MainExecutor.hpp"
#include "Platform/UserDefaults.hpp"
#include "RenderSupport.hpp"
#include "Support/TempFolder.hpp"

#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;
using Status = LocalNetworkAccess::Status;

namespace {

NetInterface iface(std::string bsd, std::string name, InterfaceKind kind, bool link, std::vector<const char*> subnets,
                   std::optional<std::uint64_t> speed = std::nullopt, bool primary = true) {
    NetInterface i;
    i.bsdName = std::move(bsd);
    i.displayName = std::move(name);
    i.kind = kind;
    i.isUp = true;
    i.isHardware = true;
    i.hasLink = link;
    i.isPrimary = primary;
    for (auto s : subnets) i.ipv4.push_back(*IPv4Subnet::parse(s));
    i.linkSpeedBitsPerSecond = speed;
    return i;
}

// A selection over a hand-fed interface list and a permission answer.
struct Network {
    kestrava::testing::TempFolder folder;
    UserDefaults defaults{folder / "defaults.json"};
    QueueExecutor executor;
    std::vector<NetInterface> list;
    Status answer = Status::granted;
    InterfaceMonitor monitor{executor, InterfaceMonitor::Options{
                                           [this] { return list; },
                                           [] { return std::unique_ptr<PathWatcher>(); },
                                           [](std::function<void()> job) { job(); },
                                           [] { return std::chrono::system_clock::now(); },
                                           std::chrono::milliseconds(2000),
                                       }};
    NetworkSelection selection{monitor, executor,
                               NetworkSelection::Options{
                                   [this](const NetworkContext&, std::chrono::milliseconds) { return answer; },
                                   [](std::function<void()> job) { job(); },
                                   &defaults,
                               }};

    void set(std::vector<NetInterface> interfaces, Status status) {
        list = std::move(interfaces);
        answer = status;
        if (!monitor.isStarted())
            monitor.start();
        else
            monitor.refresh();
        executor.drain();
        selection.checkLocalNetwork();
        executor.drain();
    }
    ~Network() { monitor.stop(); }
};

}  // namespace

TEST(RouteBadge, ShowsTheSelectedInterfaceAndFollowsChanges) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        Network net;
        net.set({}, Status::unknown);
        RouteBadge badge(net.selection);
        render(badge, "RouteBadge-none", appearance);
        EXPECT_EQ(badge.titleLabel()->text(), "Nenhuma interface");
        EXPECT_EQ(badge.symbol()->symbol(), "network.slash");
        EXPECT_EQ(badge.symbol()->effectiveColor(), Theme::secondary(badge.palette()));
        EXPECT_TRUE(badge.addressLabel()->isHidden());
        EXPECT_TRUE(badge.linkSpeedLabel()->isHidden());
        EXPECT_EQ(badge.toolTip(), "Os testes saem por esta interface. Troque no seletor da barra de ferramentas.");

        net.set({iface("enp3s0", "Ethernet", InterfaceKind::ethernet, true, {"192.168.1.50/24"}, 1'000'000'000)},
                Status::granted);
        QImage image = render(badge, "RouteBadge-ethernet", appearance);
        EXPECT_EQ(badge.titleLabel()->text(), "Por Ethernet");
        EXPECT_EQ(badge.symbol()->symbol(), "cable.connector.horizontal");
        EXPECT_EQ(badge.symbol()->effectiveColor(), Theme::accent(badge.palette()));
        EXPECT_EQ(badge.addressLabel()->text(), "192.168.1.50");
        EXPECT_EQ(badge.linkSpeedLabel()->text(), "1 Gbps");
        QRect symbolRect(badge.symbol()->pos(), badge.symbol()->size());
        EXPECT_TRUE(containsColor(image, symbolRect, Theme::accent(badge.palette()), 40));
        // Capsule of the inset fill behind the texts.
        QColor inset = over(DS::insetFill(badge.palette()), Theme::windowBackground(badge.palette()));
        EXPECT_LT(colorDistance(image.pixelColor(badge.width() / 2, 2), inset), 4);

        net.set({iface("wlp2s0", "Wi-Fi", InterfaceKind::wifi, true, {"10.0.0.21/24"}, 866'000'000)}, Status::granted);
        render(badge, "RouteBadge-wifi", appearance);
        EXPECT_EQ(badge.symbol()->symbol(), "wifi");
        EXPECT_EQ(badge.addressLabel()->text(), "10.0.0.21");
        EXPECT_TRUE(badge.linkSpeedLabel()->isHidden());

        net.set({iface("enp3s0", "Adaptador USB <b>muito</b> comprido de rede cabeada", InterfaceKind::ethernet, true,
                       {"169.254.7.9/16"})},
                Status::unknown);
        render(badge, "RouteBadge-long", appearance, QSize(260, badge.sizeHint().height()));
        EXPECT_EQ(badge.titleLabel()->text(), "Por Adaptador USB <b>muito</b> comprido de rede cabeada");
        EXPECT_EQ(badge.titleLabel()->maxLines(), 1);
        EXPECT_TRUE(badge.titleLabel()->isTruncated(badge.titleLabel()->width()));
        EXPECT_EQ(badge.addressLabel()->text(), "169.254.7.9");
        EXPECT_EQ(badge.symbol()->effectiveColor(), Theme::secondary(badge.palette()));
    }
}

TEST(NetworkRequirementNotice, ShowsTheFirstProblemOrNothing) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        Network net;
        std::vector<std::string> opened;
        NetworkRequirementNotice lan(net.selection, true, [&](const std::string& url) { opened.push_back(url); });
        NetworkRequirementNotice internet(net.selection, false, [&](const std::string& url) { opened.push_back(url); });

        net.set({}, Status::unknown);
        render(lan, "NetworkNotice-none", appearance, QSize(520, lan.sizeHint().height()));
        ASSERT_NE(lan.notice(), nullptr);
        EXPECT_EQ(lan.notice()->kind(), NoticeKind::warning);
        EXPECT_EQ(lan.notice()->titleLabel()->text(), "Nenhuma interface de rede ativa");

        net.set({iface("enp3s0", "Ethernet", InterfaceKind::ethernet, true, {"192.168.1.50/24"})}, Status::denied);
        QImage image = render(lan, "NetworkNotice-denied", appearance, QSize(620, 120));
        ASSERT_NE(lan.notice(), nullptr);
        EXPECT_EQ(lan.notice()->kind(), NoticeKind::error);
        ASSERT_NE(lan.notice()->actionButton(), nullptr);
        EXPECT_EQ(lan.notice()->actionButton()->text(), "Abrir Privacidade e Segurança");
        EXPECT_TRUE(
            containsColor(image, QRect(0, 0, 60, 60), InlineNotice::color(NoticeKind::error, lan.palette()), 25));
        lan.notice()->actionButton()->click();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], LocalNetworkAccess::settingsURL());
        // A screen that does not need the local network says nothing and takes no room.
        EXPECT_EQ(internet.notice(), nullptr);
        EXPECT_TRUE(internet.isHidden());

        net.set({iface("enp3s0", "Ethernet", InterfaceKind::ethernet, false, {})}, Status::denied);
        render(lan, "NetworkNotice-unplugged", appearance, QSize(520, 100));
        ASSERT_NE(lan.notice(), nullptr);
        EXPECT_EQ(lan.notice()->titleLabel()->text(), "Ethernet sem conexão");
        EXPECT_EQ(lan.notice()->actionButton(), nullptr);
        ASSERT_NE(internet.notice(), nullptr);
        EXPECT_FALSE(internet.isHidden());

        net.set({iface("enp3s0", "Ethernet", InterfaceKind::ethernet, true, {"192.168.1.50/24"})}, Status::granted);
        EXPECT_EQ(lan.notice(), nullptr);
        EXPECT_TRUE(lan.isHidden());
    }
}

TEST(NetworkBadges, OnAMeasurementPage) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        Network net;
        net.set({iface("enp3s0", "Ethernet", InterfaceKind::ethernet, true, {"169.254.3.3/16"}, 2'500'000'000)},
                Status::denied);
        PageScaffold page(Feature::lan);
        page.addAction(new RouteBadge(net.selection));
        page.addContent(new NetworkRequirementNotice(net.selection, true, [](const std::string&) {}));
        render(page, "NetworkBadges-page", appearance, QSize(900, 260));
        SUCCEED();
    }
}
