// The problem cards and the server setup help on their own, each kind of
// problem in a plain window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "SpeedTest/Views/LAN/Logic/ServerSetupText.hpp"
#include "SpeedTest/Views/LAN/ProbeProblemCard.hpp"
#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"
#include "SpeedTest/Views/LAN/ServerSetupHelp.hpp"
#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/StepNumber.hpp"
#include "SpeedTest/Views/ViewShots.hpp"

namespace kestrava::test {
namespace {

using PK = ProbeProblem::Kind;
using SK = OpenSpeedTestProblem::Kind;
const QString shots = QStringLiteral("SpeedTest/LAN");

TEST(ProbeProblemCard, EachKindGetsItsNoticeAndOnlyMissingProbesTheSetupPanel) {
    for (PK kind :
         {PK::notRunning, PK::noResponse, PK::tcpBlocked, PK::unreachable, PK::busy, PK::incompatible, PK::other}) {
        int retries = 0;
        ProbeProblemCard card(ProbeProblem(kind, "Probe 10.0.0.5 não responde", "Abra o Probe."), {},
                              [&] { ++retries; });
        const bool error = kind == PK::incompatible || kind == PK::other;
        EXPECT_EQ(card.notice()->kind(), error ? NoticeKind::error : NoticeKind::warning) << rawValue(kind);
        EXPECT_EQ(card.notice()->titleLabel()->text(), "Probe 10.0.0.5 não responde");
        ASSERT_TRUE(card.notice()->actionButton());
        EXPECT_EQ(card.notice()->actionButton()->text(), "Tentar de novo");
        card.notice()->actionButton()->click();
        EXPECT_EQ(retries, 1);
        const bool setup = kind == PK::notRunning || kind == PK::noResponse;
        EXPECT_EQ(card.setupPanel() != nullptr, setup) << rawValue(kind);
        if (setup) {
            // On the one setup look, named by the panel's own heading alone.
            auto* box = qobject_cast<SetupHelpBlock*>(card.setupPanel()->parentWidget());
            ASSERT_TRUE(box);
            EXPECT_FALSE(box->heading());
            EXPECT_TRUE(card.setupPanel()->title()->isVisibleTo(&card));
        }
    }
}

TEST(ProbeProblemCard, TheExportCallbackReachesThePanelUnchangedAbsentOrNot) {
    const ProbeProblem problem(PK::notRunning, "t", "m");
    ProbeProblemCard without(problem, {}, [] {});
    EXPECT_FALSE(without.setupPanel()->exportMenu());
    std::vector<ProbePackage> exported;
    auto* card = new ProbeProblemCard(
        problem, [&](ProbePackage p) { exported.push_back(p); }, [] {});
    ASSERT_TRUE(card->setupPanel()->exportMenu());
    ViewHost host(card, 720);
    host.shootBoth(shots, "probe-problem-not-running");
}

TEST(ServerProblemCard, EachKindGetsItsNoticeHelpOrSettingsButton) {
    for (SK kind : {SK::nothingListening, SK::noResponse, SK::notOpenSpeedTest, SK::unreachable, SK::httpsRequired,
                    SK::tlsFailed, SK::other}) {
        ServerProblemCard card(
            OpenSpeedTestProblem(kind, "Nada responde em 10.0.0.9:3000", "Confira."), [] {},
            [](const std::string&) { return true; });
        EXPECT_EQ(card.notice()->kind(), kind == SK::other ? NoticeKind::error : NoticeKind::warning) << rawValue(kind);
        EXPECT_EQ(card.notice()->actionButton()->text(), "Tentar de novo");
        const bool help = kind == SK::nothingListening || kind == SK::noResponse || kind == SK::notOpenSpeedTest;
        EXPECT_EQ(card.setupHelp() != nullptr, help) << rawValue(kind);
        if (help) {
            auto* box = qobject_cast<SetupHelpBlock*>(card.setupHelp()->parentWidget());
            ASSERT_TRUE(box && box->heading());
            EXPECT_EQ(box->heading()->text(), "Como preparar o servidor");
            EXPECT_EQ(card.setupHelp()->findChildren<StepNumber*>().size(), 3);
        }
        EXPECT_EQ(card.settingsButton() != nullptr, kind == SK::unreachable) << rawValue(kind);
    }
}

TEST(ServerProblemCard, UnreachableOpensTheNetworkSettingsAndSaysWhenNoneOpened) {
    std::vector<std::string> opened;
    bool opens = false;
    auto* card = new ServerProblemCard(
        OpenSpeedTestProblem(SK::unreachable, "Sem rota até 10.0.0.9", "Confira a rede."), [] {},
        [&](const std::string& url) {
            opened.push_back(url);
            return opens;
        });
    card->setInterfaceKind(InterfaceKind::ethernet);
    ViewHost host(card, 720);
    host.layOut();
    ASSERT_TRUE(card->settingsButton());
    EXPECT_EQ(card->settingsButton()->text(), "Abrir configurações de rede");
    // It belongs to the notice whose problem it acts on: inside it, under its
    // texts, never between it and another notice.
    EXPECT_TRUE(card->notice()->isAncestorOf(card->settingsButton()));
    const QRect button(card->settingsButton()->mapTo(card->notice(), QPoint(0, 0)), card->settingsButton()->size());
    EXPECT_TRUE(card->notice()->rect().contains(button));
    EXPECT_GT(button.top(), card->notice()->messageLabel()->geometry().bottom());
    EXPECT_EQ(button.left(), card->notice()->titleLabel()->geometry().left());
    // A page Linux desktops have, with programs to show it.
    EXPECT_FALSE(SystemSettings::commands(SystemSettings::wiredNetwork()).empty());
    card->settingsButton()->click();
    ASSERT_EQ(opened, std::vector<std::string>{SystemSettings::wiredNetwork()});
    ASSERT_TRUE(card->settingsFailure());
    EXPECT_EQ(card->settingsFailure()->titleLabel()->text(), "Não foi possível abrir as configurações de rede");
    card->settingsButton()->click();
    EXPECT_EQ(card->findChildren<InlineNotice*>().size(), 2) << "one failure notice, however many clicks";
    host.shootBoth(shots, "server-problem-unreachable");
}

TEST(ServerProblemCard, TheSettingsPageFitsTheInterfaceKind) {
    struct Case {
        std::optional<InterfaceKind> kind;
        std::string page;
    };
    const Case cases[] = {
        {InterfaceKind::wifi, SystemSettings::wifi()},
        {InterfaceKind::ethernet, SystemSettings::wiredNetwork()},
        {InterfaceKind::thunderbolt, SystemSettings::wiredNetwork()},
        {InterfaceKind::vpn, SystemSettings::wiredNetwork()},
        {std::nullopt, SystemSettings::wiredNetwork()},
    };
    for (const auto& c : cases) {
        std::vector<std::string> opened;
        ServerProblemCard card(
            OpenSpeedTestProblem(SK::unreachable, "Sem rota até 10.0.0.9", "Confira a rede."), [] {},
            [&](const std::string& url) {
                opened.push_back(url);
                return true;
            });
        card.setInterfaceKind(c.kind);
        ASSERT_TRUE(card.settingsButton());
        card.settingsButton()->click();
        EXPECT_EQ(opened, std::vector<std::string>{c.page}) << (c.kind ? InterfaceKinds::rawValue(*c.kind) : "none");
    }
}

TEST(ServerSetupHelp, TheCommandIsShownAndCopiedExactly) {
    const QString command = QStringLiteral(
        "docker run --restart=unless-stopped --name openspeedtest -d -p 3000:3000 -p 3001:3001 openspeedtest/latest");
    std::vector<QString> links;
    auto* help = new ServerSetupHelp([&](const QString& url) { links.push_back(url); });
    ViewHost host(help, 420);
    host.layOut();
    EXPECT_EQ(help->command()->text(), command);
    EXPECT_EQ(help->command()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(help->command()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QApplication::clipboard()->clear();
    help->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), command);
    EXPECT_TRUE(help->copyButton()->copied());

    EXPECT_EQ(help->downloadLink()->text(), QString::fromUtf8(ServerSetupText::downloadPage));
    help->downloadLink()->click();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0], "https://" + help->downloadLink()->text());
    EXPECT_TRUE(help->footnote()->text().endsWith(QString::fromUtf8(ServerSetupText::imageSource) + "."));

    // The badges keep their 18 points at a narrow width, where the texts wrap.
    const auto badges = help->findChildren<StepNumber*>();
    ASSERT_EQ(badges.size(), 3);
    for (auto* b : badges) EXPECT_EQ(b->size(), QSize(18, 18));
    EXPECT_GT(help->command()->height(), help->command()->fontMetrics().height() * 1.5) << "the command wraps";
    host.shootBoth(shots, "server-setup-help-narrow");
}

}  // namespace
}  // namespace kestrava::test
