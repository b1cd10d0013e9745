#include "ViewTestSupport.hpp"

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/StatusDot.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "ProbeMenuBar/Views/AddressRow.hpp"
#include "ProbeMenuBar/Views/CheckBadge.hpp"
#include "ProbeMenuBar/Views/IssueRow.hpp"
#include "ProbeMenuBar/Views/MenuSectionLabel.hpp"
#include "ProbeMenuBar/Views/ProbeHeader.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrava {
namespace {

using test::render;
using test::renderInPanel;

TEST(ProbeTint, TheStateColoursAreTheDesignTokens) {
    auto rgb = [](const QColor& c) { return std::tuple(c.red(), c.green(), c.blue()); };
    EXPECT_EQ(rgb(ProbeTint::ready()), rgb(QColor::fromRgbF(0.16f, 0.72f, 0.40f)));
    EXPECT_EQ(rgb(ProbeTint::testing()), rgb(QColor::fromRgbF(0.05f, 0.62f, 0.98f)));
    EXPECT_EQ(rgb(ProbeTint::load()), rgb(QColor::fromRgbF(0.98f, 0.58f, 0.10f)));
    EXPECT_EQ(rgb(ProbeTint::attention()), rgb(QColor::fromRgbF(0.95f, 0.71f, 0.10f)));
    EXPECT_EQ(rgb(ProbeTint::problem()), rgb(QColor::fromRgbF(0.92f, 0.26f, 0.24f)));
}

TEST(MenuSectionLabel, UpperCasesTheTitleAndShowsTheTrailingTextOnlyWhenGiven) {
    MenuSectionLabel plain(QStringLiteral("Liberações"));
    EXPECT_EQ(plain.textLabel()->text(), QStringLiteral("LIBERAÇÕES"));
    EXPECT_EQ(plain.trailingLabel(), nullptr);
    auto* withTrailing =
        new MenuSectionLabel(QStringLiteral("Endereços deste computador"), QStringLiteral("use no Kestrava"));
    EXPECT_EQ(withTrailing->textLabel()->text(), QStringLiteral("ENDEREÇOS DESTE COMPUTADOR"));
    ASSERT_NE(withTrailing->trailingLabel(), nullptr);
    EXPECT_EQ(withTrailing->trailingLabel()->text(), QStringLiteral("use no Kestrava"));
    renderInPanel(withTrailing, "section-label", Appearance::light);
}

// The header in each of its dot states, from real status values.
TEST(ProbeHeader, DotColourFollowsTheFirstRuleThatApplies) {
    const QPalette light = Theme::palette(Appearance::light);
    struct Case {
        const char* name;
        ProbeViewState state;
        QColor expected;
        bool pulsing;
    };
    auto listening = [] {
        ProbeViewState s;
        s.serverState = ProbeAppServerState::listening(47474);
        s.status.isListening = true;
        s.headline = "Pronto para testes";
        return s;
    };
    ProbeViewState failed = listening();
    failed.serverState =
        ProbeAppServerState::failed("A porta 47474 já está em uso", "Outro programa já usa a porta 47474.");
    failed.status.live = test::liveTest(ProbeTestKind::tcpDownload);  // a failed server wins over a running test
    failed.isBusy = true;
    failed.headline = "A porta 47474 já está em uso";
    ProbeViewState load = listening();
    load.status.load = test::liveLoad();
    load.status.live = test::liveTest(ProbeTestKind::tcpUpload);  // the load test wins over a test
    load.isBusy = true;
    load.headline = "Bombardeio de 192.168.1.31 — 1.234 conexões";
    ProbeViewState live = listening();
    live.status.live = test::liveTest(ProbeTestKind::tcpDownload);
    live.isBusy = true;
    live.headline = "Testando com 192.168.1.20 — download 942\u00A0Mbps";
    ProbeViewState problem = listening();
    problem.hasProblem = true;
    ProbeViewState starting;
    starting.headline = "Abrindo o servidor…";
    const ProbeViewState ready = listening();

    const Case cases[] = {
        {"failed", failed, ProbeTint::problem(), true},         {"load", load, ProbeTint::load(), true},
        {"testing", live, ProbeTint::testing(), true},          {"attention", problem, ProbeTint::attention(), false},
        {"starting", starting, Theme::secondary(light), false}, {"ready", ready, ProbeTint::ready(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProbeHeader::dotColor(c.state, light), c.expected);
        auto* header = new ProbeHeader;
        header->apply(c.state);
        EXPECT_EQ(header->dot()->isPulsing(), c.pulsing);
        EXPECT_EQ(header->headlineLabel()->text(), QString::fromStdString(c.state.headline));
        EXPECT_EQ(header->accessibleName(),
                  QStringLiteral("Kestrava Probe: ") + QString::fromStdString(c.state.headline));
        QImage image = renderInPanel(header, QStringLiteral("header-") + c.name, Appearance::light);
        if (c.expected.alpha() == 255) {
            // The dot sits left of the headline, under the name.
            EXPECT_TRUE(test::containsColor(image, QRect(14 + 34 + 12, 30, 16, 22), c.expected, 30)) << c.name;
        }
    }
    auto* dark = new ProbeHeader;
    dark->apply(live);
    renderInPanel(dark, "header-testing", Appearance::dark);
}

TEST(AddressRow, DetailLineJoinsNameSpeedLinkAndPrimary) {
    auto wired = test::wiredInterface();
    EXPECT_EQ(AddressRow::detailLine(wired), QStringLiteral("enp3s0 · 1 Gbps · principal"));
    auto wifi = test::wifiInterface();  // down, no speed
    EXPECT_EQ(AddressRow::detailLine(wifi), QStringLiteral("wlp2s0 · sem link"));
    auto downPrimary = wifi;
    downPrimary.bsdName = "en7";
    downPrimary.isPrimary = true;
    downPrimary.linkMbps.reset();
    EXPECT_EQ(AddressRow::detailLine(downPrimary), QStringLiteral("en7 · sem link · principal"));
    auto fast = wired;
    fast.linkMbps = 2500;
    fast.isPrimary = false;
    EXPECT_EQ(AddressRow::detailLine(fast), QStringLiteral("enp3s0 · 2,5 Gbps"));
    EXPECT_EQ(AddressRow::addressText(wired, 47474), QStringLiteral("192.168.1.10:47474"));
    EXPECT_EQ(AddressRow::accessibleText(wired, 47474), QStringLiteral("Ethernet: 192.168.1.10, porta 47474"));
}

TEST(AddressRow, CopyYieldsTheAddressWithoutThePort) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* wired = new AddressRow(test::wiredInterface(), 47474);
    auto* wifi = new AddressRow(test::wifiInterface(), 47474);
    layout->addWidget(wired);
    layout->addWidget(wifi);
    EXPECT_EQ(wired->symbol()->symbol(), "cable.connector.horizontal");
    EXPECT_EQ(wifi->symbol()->symbol(), "wifi");
    EXPECT_EQ(wifi->symbol()->effectiveColor(), Theme::secondary(wifi->palette()));
    EXPECT_EQ(wired->addressLabel()->textFormat(), Qt::RichText);
    EXPECT_TRUE(wired->addressLabel()->text().contains(QStringLiteral("192.168.1.10")));
    EXPECT_TRUE(wired->addressLabel()->text().contains(QStringLiteral(":47474")));
    EXPECT_EQ(wired->copyButton()->toolTip(), QStringLiteral("Copiar o IP para digitar no Kestrava"));

    QApplication::clipboard()->clear();
    wired->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("192.168.1.10"));
    renderInPanel(column, "address-rows", Appearance::light);
}

TEST(AddressRow, InterfaceNamesStayPlainText) {
    auto item = test::wiredInterface();
    item.displayName = "<b>USB</b> & <i>dock</i>";
    AddressRow row(item, 47474);
    EXPECT_EQ(row.nameLabel()->text(), QString::fromStdString(item.displayName));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("<b>USB</b> & <i>dock</i>: 192.168.1.10, porta 47474"));
}

TEST(IssueRow, SeverityDecidesSymbolAndColourAndTheButtonNeedsTitleAndAction) {
    using S = ProbeAppIssue::Severity;
    using A = ProbeAppIssue::Action;
    std::vector<A> performed;
    auto perform = [&](A action) { performed.push_back(action); };
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* server =
        new IssueRow({"server", S::problem, "A porta 47474 já está em uso",
                      "Outro programa já usa a porta 47474 (talvez outra cópia do Kestrava Probe ou o Probe em "
                      "modo console). Feche-o e clique em Tentar de novo.",
                      "Tentar de novo", A::retryServer},
                     perform);
    auto* local =
        new IssueRow({"localNetwork", S::attention, "Responda ao pedido de Rede Local",
                      "O sistema ainda não confirmou se o Kestrava Probe pode se comunicar com dispositivos da "
                      "rede local.",
                      "Abrir Privacidade e Segurança", A::openPrivacy},
                     perform);
    auto* firewall = new IssueRow({"firewall", S::info, "Não foi possível verificar o Firewall", "Confira o Firewall.",
                                   "Abrir Firewall", std::nullopt},
                                  perform);
    auto* login = new IssueRow(
        {"login", S::info, "Aprove \"Abrir ao iniciar sessão\"", "Falta aprovar.", std::nullopt, A::openLoginItems},
        perform);
    for (IssueRow* row : {server, local, firewall, login}) layout->addWidget(row);

    EXPECT_EQ(server->symbol()->symbol(), "xmark.octagon.fill");
    EXPECT_EQ(server->symbol()->effectiveColor(), ProbeTint::problem());
    EXPECT_EQ(local->symbol()->symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(local->symbol()->effectiveColor(), ProbeTint::attention());
    EXPECT_EQ(firewall->symbol()->symbol(), "info.circle.fill");
    EXPECT_EQ(firewall->symbol()->effectiveColor(), Theme::systemBlue(firewall->palette()));
    ASSERT_NE(server->actionButton(), nullptr);
    EXPECT_EQ(server->actionButton()->text(), QStringLiteral("Tentar de novo"));
    EXPECT_EQ(firewall->actionButton(), nullptr);  // title without action
    EXPECT_EQ(login->actionButton(), nullptr);     // action without title
    server->actionButton()->click();
    local->actionButton()->click();
    EXPECT_EQ(performed, (std::vector<A>{A::retryServer, A::openPrivacy}));

    QImage image = renderInPanel(column, "issue-rows", Appearance::light);
    // Each row's tint: the problem colour at 9 % over the window.
    const QColor window = Theme::windowBackground(Theme::palette(Appearance::light));
    QColor tinted = ProbeTint::problem();
    tinted = QColor::fromRgbF(tinted.redF() * 0.09f + window.redF() * 0.91f,
                              tinted.greenF() * 0.09f + window.greenF() * 0.91f,
                              tinted.blueF() * 0.09f + window.blueF() * 0.91f);
    EXPECT_TRUE(test::containsColor(image, QRect(20, 20, 30, 10), tinted, 8));
    renderInPanel(new IssueRow({"server", S::problem, "Não foi possível abrir o servidor", "Sem permissão.",
                                "Tentar de novo", A::retryServer},
                               perform),
                  "issue-row-problem", Appearance::dark);
}

TEST(CheckBadge, FourStatesShowTheirMarkOrTheSpinner) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    struct Case {
        CheckBadge::State state;
        const char* text;
        const char* symbol;
        QColor color;
    };
    const Case cases[] = {
        {CheckBadge::State::ok, "Permitida", "checkmark.circle.fill", ProbeTint::ready()},
        {CheckBadge::State::pending, "Não confirmada", "exclamationmark.circle.fill", ProbeTint::attention()},
        {CheckBadge::State::problem, "Negada", "xmark.circle.fill", ProbeTint::problem()},
        {CheckBadge::State::checking, "Verificando…", "", QColor()},
    };
    std::vector<CheckBadge*> badges;
    for (const Case& c : cases) {
        auto* badge = new CheckBadge(c.state, QString::fromUtf8(c.text));
        layout->addWidget(badge, 0, Qt::AlignLeft);
        badges.push_back(badge);
    }
    auto host = test::panelHost(column);
    QImage image = render(*host, "check-badges", Appearance::light, 380);
    for (std::size_t i = 0; i < badges.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        CheckBadge* badge = badges[i];
        EXPECT_EQ(badge->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(badge->accessibleName(), QString::fromUtf8(c.text));
        const bool checking = c.state == CheckBadge::State::checking;
        EXPECT_EQ(badge->spinner()->isVisibleTo(badge), checking);
        EXPECT_EQ(badge->mark()->isVisibleTo(badge), !checking);
        if (!checking) {
            EXPECT_EQ(badge->mark()->symbol(), c.symbol);
            EXPECT_EQ(badge->mark()->effectiveColor(), c.color);
            QRect markRect(badge->mark()->mapTo(host.get(), QPoint()), badge->mark()->size());
            EXPECT_TRUE(test::containsColor(image, markRect, c.color, 40));
        }
    }
    // The texts line up, the running check's too.
    for (CheckBadge* badge : badges)
        EXPECT_EQ(badge->findChild<TextLabel*>()->mapTo(host.get(), QPoint()).x(),
                  badges[0]->findChild<TextLabel*>()->mapTo(host.get(), QPoint()).x())
            << badge->text().toStdString();
    render(*host, "check-badges", Appearance::dark, 380);
    // A badge follows its check: checking, then the result.
    badges[3]->set(CheckBadge::State::ok, QStringLiteral("Liberado"));
    EXPECT_FALSE(badges[3]->spinner()->isVisibleTo(badges[3]));
    EXPECT_TRUE(badges[3]->mark()->isVisibleTo(badges[3]));
}

}  // namespace
}  // namespace kestrava
