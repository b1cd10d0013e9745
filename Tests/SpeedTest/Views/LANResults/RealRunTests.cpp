// The result cards of real LAN tests: against a real probe on loopback, and
// across a veth pair between two test namespaces; each record read back from
// the history file the model wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <net/if.h>

#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Views/LANResults/CardFixtures.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/LANResults/LinkBar.hpp"
#include "SpeedTest/Views/LANResults/LinkUsageCard.hpp"
#include "SpeedTest/Views/LANResults/ProbePeerCard.hpp"
#include "SpeedTest/Views/LANResults/TCPRetransmissionsCard.hpp"
#include "SpeedTest/Views/LANResults/UDPQualityCard.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/NetworkNamespace.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
const QString shots = QStringLiteral("SpeedTest/LANResults");

class RealRunTest : public LANModelTest {
protected:
    std::unique_ptr<LANSpeedModel> shortModel(std::uint16_t port) {
        auto m = makeModel();
        m->probePort = port;
        m->setDurationSeconds(5);
        m->setConnectionCount(2);
        m->setUdpEnabled(true);
        m->setUdpRateMbps(10);
        m->setUdpDurationSeconds(2);
        m->probeEchoes = 10;
        m->setTargetMode(LANTargetMode::manualProbe, true);
        return m;
    }

    // Runs one test and reads its record back from the history file.
    std::optional<SpeedTestResult> runAndReadBack(LANSpeedModel& m, const NetworkContext& context) {
        m.start(context);
        if (!until([&] { return !m.isRunning(); }, 120s)) return std::nullopt;
        if (!m.lastResult()) {
            ADD_FAILURE() << m.errorMessage().value_or("") << (m.probeProblem() ? m.probeProblem()->what() : "");
            return std::nullopt;
        }
        settle();
        SpeedHistory reread(folder.path(), "history.json", "archive.json", main);
        bool loaded = false;
        reread.loadIfNeeded([&] { loaded = true; });
        if (!until([&] { return loaded; })) return std::nullopt;
        reread.waitForFileWork();
        if (reread.results().size() != 1u) return std::nullopt;
        EXPECT_EQ(reread.results()[0].id(), m.lastResult()->id());
        return reread.results()[0];
    }
};

TEST_F(RealRunTest, AProbeTestOnLoopbackShowsBothSidesAndTheFarPC) {
    const IPv4Address one(127, 0, 0, 1);
    ProbeFleet fleet;
    fleet.start(one);
    auto m = shortModel(fleet.port());
    m->setManualProbeText("127.0.0.1");
    const auto r = runAndReadBack(*m, loopbackContext());
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->isProbe());
    // The record names where this client reached the probe.
    ASSERT_TRUE(r->probe);
    EXPECT_EQ(r->probe->address, one);
    EXPECT_EQ(r->probe->port, fleet.port());

    auto* sections = new LANResultSections(*r, std::nullopt, false);
    ViewHost host(sections, 900);
    host.shootBoth(shots, "real-loopback");

    // TCP_INFO of both sides: the probe's for the download, this computer's for the upload.
    auto* tcp = sections->findChild<TCPRetransmissionsCard*>();
    ASSERT_TRUE(tcp);
    ASSERT_TRUE(r->download && r->download->tcp && r->upload && r->upload->tcp);
    EXPECT_EQ(r->download->tcp->source, R::Side::probe);
    EXPECT_EQ(r->upload->tcp->source, R::Side::mac);
    EXPECT_NE(tcp->value(SpeedDirection::download), "—");
    EXPECT_NE(tcp->value(SpeedDirection::upload), "—");
    EXPECT_NE(tcp->detailText(SpeedDirection::download).indexOf("segmentos reenviados"), -1)
        << tcp->detailText(SpeedDirection::download).toStdString();
    EXPECT_TRUE(tcp->detailText(SpeedDirection::download).endsWith("medido no PC do Probe"));
    EXPECT_NE(tcp->detailText(SpeedDirection::upload).indexOf("segmentos reenviados de"), -1)
        << tcp->detailText(SpeedDirection::upload).toStdString();
    EXPECT_TRUE(tcp->detailText(SpeedDirection::upload).endsWith("medido neste computador"));

    // Both UDP columns.
    auto* udp = sections->findChild<UDPQualityCard*>();
    ASSERT_TRUE(udp);
    ASSERT_TRUE(r->udpUpload && r->udpDownload);
    EXPECT_EQ(udp->rowCount(SpeedDirection::upload), 5);
    EXPECT_EQ(udp->rowCount(SpeedDirection::download), 5);
    EXPECT_TRUE(shows(*udp->column(SpeedDirection::upload), UDPQualityCard::lossText(*r->udpUpload)));
    EXPECT_TRUE(shows(*udp->column(SpeedDirection::download), UDPQualityCard::lossText(*r->udpDownload)));

    // The far PC as the probe describes its host when asked on its own.
    const auto asked = LANSpeedModel::checkForProbe(one, fleet.port(), std::nullopt);
    ASSERT_EQ(asked.kind, LANSpeedModel::ProbeOutcomeKind::probe);
    ASSERT_TRUE(asked.info);
    auto* peer = sections->findChild<ProbePeerCard*>();
    ASSERT_TRUE(peer);
    const auto rows = ProbePeerCard::rows(*asked.info);
    EXPECT_EQ(ProbePeerCard::rows(*r->probe), rows);
    ASSERT_EQ(peer->rowViews().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(peer->rowViews()[i]->keyLabel()->text().toStdString(), rows[i].key);
        EXPECT_EQ(peer->rowViews()[i]->valueLabel()->toolTip().toStdString(), rows[i].value);
    }

    // Loopback reports no link speed: the no-link form.
    auto* link = sections->findChild<LinkUsageCard*>();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->message()->text(),
              "O sistema não informou a velocidade do link desta interface, então não dá para "
              "calcular o percentual.");
}

TEST_F(RealRunTest, AcrossAVethPairTheLinkCardMarksTheTCPMaximum) {
    if (const auto why = testnet::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    testnet::Namespaces spaces;
    const std::string probeSide = spaces.add("probe");
    const std::string clientSide = spaces.add("client");
    testnet::Namespaces::link(probeSide, "kvl-p", "10.94.1.1/24", clientSide, "kvl-c", "10.94.1.2/24");
    // Both directions well below the veth's reported rate, so the bars show.
    for (const auto& [ns, dev] : {std::pair{probeSide, "kvl-p"}, std::pair{clientSide, "kvl-c"}})
        testnet::must({"ip", "netns", "exec", ns, "tc", "qdisc", "add", "dev", dev, "root", "tbf", "rate", "400mbit",
                       "burst", "512kb", "latency", "100ms"});
    const std::string speed = testnet::output({"ip", "netns", "exec", clientSide, "cat", "/sys/class/net/kvl-c/speed"});
    const long mbps = std::strtol(speed.c_str(), nullptr, 10);
    ASSERT_GT(mbps, 0) << speed;

    const IPv4Address probeAddress(10, 94, 1, 1);
    ProbeFleet fleet;
    {
        testnet::InNamespace in(probeSide);
        fleet.start(probeAddress);
    }
    testnet::InNamespace in(clientSide);
    NetworkContext context;
    context.interfaceName = "kvl-c";
    context.interfaceIndex = ::if_nametoindex("kvl-c");
    context.displayName = "Ethernet";
    context.kind = InterfaceKind::ethernet;
    context.subnet = IPv4Subnet(IPv4Address(10, 94, 1, 2), 24);
    context.linkSpeedBitsPerSecond = static_cast<std::uint64_t>(mbps) * 1'000'000u;
    ASSERT_GT(context.interfaceIndex, 0u);

    auto m = shortModel(fleet.port());
    m->setManualProbeText("10.94.1.1");
    const auto r = runAndReadBack(*m, context);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->interface.mtu, 1500);

    auto* sections = new LANResultSections(*r, std::nullopt, false);
    ViewHost host(sections, 900);
    host.layOut();
    auto* card = sections->findChild<LinkUsageCard*>();
    ASSERT_TRUE(card);
    auto* bar = card->bar(SpeedDirection::download);
    ASSERT_TRUE(bar) << r->download->mbps << " Mbps of " << mbps;
    ASSERT_TRUE(card->bar(SpeedDirection::upload));
    EXPECT_NEAR(*bar->mark(), 0.94148, 1e-5);
    EXPECT_NEAR(*bar->markX() + 1, bar->width() * 0.94148, 0.01 * bar->width());
    EXPECT_EQ(bar->markView()->toolTip(), "Máximo prático do TCP: 94,1%");
    EXPECT_TRUE(shows(*card, "link de " + Fmt::linkSpeed(*context.linkSpeedBitsPerSecond)));
    host.shootBoth(shots, "real-veth");
}

}  // namespace
}  // namespace kestrava::test
