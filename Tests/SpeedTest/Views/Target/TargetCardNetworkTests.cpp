// The target card on a real two-host LAN: a veth pair between two test
// namespaces, the probe server on the far side, nftables in front of it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <net/if.h>

#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/ManualProbeStatusLine.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "SpeedTest/Views/Target/TargetNotices.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/NetworkNamespace.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

const IPv4Address client(10, 77, 0, 1), probe(10, 77, 0, 2);

// The test thread sits in the client namespace from set-up on, so the
// model's threads start there too; the probe server runs on the other side.
class TargetCardLANTest : public TargetCardTest {
protected:
    std::optional<testnet::Namespaces> spaces;
    std::string probeSide, clientSide;
    std::optional<testnet::InNamespace> inside;
    NetworkContext context;

    void SetUp() override {
        if (const auto why = testnet::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
        if (testnet::run({"nft", "--version"}) != 0) GTEST_SKIP() << "the nft tool (nftables) is missing";
        spaces.emplace();
        probeSide = spaces->add("probe");
        clientSide = spaces->add("client");
        testnet::Namespaces::link(clientSide, "kvt-c", "10.77.0.1/24", probeSide, "kvt-p", "10.77.0.2/24");
        {
            testnet::InNamespace in(probeSide);
            fleet.start(probe);
        }
        inside.emplace(clientSide);
        context.interfaceName = "kvt-c";
        context.interfaceIndex = ::if_nametoindex("kvt-c");
        context.displayName = "Ethernet";
        context.kind = InterfaceKind::ethernet;
        context.subnet = IPv4Subnet(client, 24);
        ASSERT_GT(context.interfaceIndex, 0U);
    }
    void TearDown() override {
        inside.reset();
        spaces.reset();
    }

    // Drops what reaches the probe's port over one protocol, in the probe's namespace.
    void block(const char* protocol) {
        testnet::Namespaces::nft(probeSide,
                                 "table inet kvblock {\n chain input {\n  type filter hook input priority 0;\n  " +
                                     std::string(protocol) + " dport " + std::to_string(fleet.port()) +
                                     " drop\n }\n}\n",
                                 (folder / "block.nft").string());
    }
    void unblock() { testnet::must({"ip", "netns", "exec", probeSide, "nft", "delete", "table", "inet", "kvblock"}); }

    static bool showsBadge(QWidget& root, const QString& text) {
        for (auto* badge : root.findChildren<QualityBadge*>())
            if (badge->isVisibleTo(&root) && badge->text() == text) return true;
        return false;
    }
};

TEST_F(TargetCardLANTest, FirewallNoticeAndChipComeAndGoWithTheRuleThenTheProbeVanishes) {
    block("tcp");
    auto m = model({probe});
    m->missesToVanish = 1;
    auto& card = *new ProbeTargetCard(*m, {}, context, {}, [] {});
    ViewHost host(&card, 900);
    host.layOut();
    discover(*m, context);
    ASSERT_EQ(m->probes().size(), 1U);
    ASSERT_TRUE(m->selectedProbe());
    ASSERT_TRUE(wait([&] { return m->tcpBlockedProbes().count(probe) > 0; }, 10s));
    auto& notices = *card.notices();
    ASSERT_EQ(notices.shown().size(), 1U);
    EXPECT_EQ(notices.shown()[0].kind, TargetNotice::Kind::tcpBlocked);
    EXPECT_EQ(notices.shown()[0].text, ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Linux").message);
    auto* identity = card.findChild<TargetIdentity*>();
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(showsBadge(*identity, "firewall"));
    host.shootBoth(shots, "lan-firewall");

    // The rule goes: the next check passes and both go with it.
    unblock();
    const auto since = std::chrono::steady_clock::now();
    discover(*m, context);
    ASSERT_TRUE(wait([&] { return notices.shown().empty() && !showsBadge(*identity, "firewall"); }, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - since, 10s);
    EXPECT_FALSE(notices.isVisibleTo(&host.window()));

    // The server stops: the vanished notice, until "Ok".
    fleet.stop(probe);
    for (int i = 0; i < 3 && !m->vanishedProbe(); ++i) discover(*m, context);
    ASSERT_TRUE(m->vanishedProbe());
    ASSERT_FALSE(notices.shown().empty());
    EXPECT_EQ(notices.shown()[0].kind, TargetNotice::Kind::vanished);
    EXPECT_EQ(notices.shown()[0].text,
              m->vanishedProbe()->displayName() + " (10.77.0.2) saiu da rede: não respondeu às últimas procuras.");
    host.shootBoth(shots, "lan-vanished");
    ASSERT_NE(notices.dismissButton(), nullptr);
    notices.dismissButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m->vanishedProbe());
    for (const auto& n : notices.shown()) EXPECT_NE(n.kind, TargetNotice::Kind::vanished);
}

// The typed probe is checked on its TCP port, so a firewall that drops only
// UDP still finds it; the status line's UDP form is the model's to report.
TEST_F(TargetCardLANTest, TypedAddressesAcrossTheLink) {
    auto m = model({});
    AdvancedPopover popover(
        *m, {}, context, [] {}, nullptr);
    auto* section = popover.section();
    auto* field = section->manualField();
    auto status = [&] { return section->statusLine()->state(); };

    type(field, " 10.77.0.2 ");
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return status() == ManualProbeStatusLine::State::found; }));
    EXPECT_TRUE(
        section->statusLine()->text().startsWith(QString::fromStdString(m->manualDetectedProbe()->info.displayName())));

    field->clear();
    type(field, "10.77.0.9");
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return status() == ManualProbeStatusLine::State::nothing; }));
    EXPECT_EQ(section->statusLine()->text(),
              "Nada respondeu na porta 47474 de 10.77.0.9. Confira o IP, a rota até essa rede e o firewall do PC.");

    block("udp");
    field->clear();
    type(field, "10.77.0.2");
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return status() == ManualProbeStatusLine::State::found; }));
    auto info = m->manualDetectedProbe()->info;
    m->setDetection(LANServerDetection::blocked(probe, info, BlockedPort::udp));
    ASSERT_EQ(status(), ManualProbeStatusLine::State::blocked);
    const auto advice = ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::udp, info.os);
    EXPECT_EQ(section->statusLine()->text().toStdString(), advice.title + " " + advice.message);
    EXPECT_NE(advice.message.find("UDP"), std::string::npos);
    TextLabel* title = nullptr;
    for (auto* label : section->statusLine()->findChildren<TextLabel*>())
        if (label->text().toStdString() == advice.title) title = label;
    ASSERT_TRUE(title);
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(popover, a);
        popover.fitToScreen();
        saveScreenshot(popover.grab().toImage(), shots, "lan-popover-udp", a);
        // Its title, in the grade's colour, reads on the popover (1.56:1 before).
        const TextInk ink = textInk(renderSharp(popover), sharpRect(title, &popover));
        EXPECT_GE(ink.contrast, 4.5) << ink.ink.name().toStdString() << " on " << ink.background.name().toStdString();
    }
}

}  // namespace
}  // namespace kestrava::test
