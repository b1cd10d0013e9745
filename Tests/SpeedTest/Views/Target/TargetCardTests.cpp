// The probe target card over a real LAN model: real probes on loopback
// addresses, the settings file, both popovers by keyboard, screenshots.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QToolButton>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "SpeedTest/Model/LAN/LANFixture.hpp"
#include "SpeedTest/Model/LAN/ProbeFleet.hpp"
#include "SpeedTest/Model/LAN/UDPResponder.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/ManualProbeStatusLine.hpp"
#include "SpeedTest/Views/Target/ProbeSetupBlock.hpp"
#include "SpeedTest/Views/Target/ProbeSwitchMenu.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "SpeedTest/Views/Target/TargetNotices.hpp"
#include "SpeedTest/Views/Target/TestOptionsButton.hpp"
#include "SpeedTest/Views/Target/TestOptionsPanel.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

TEST_F(TargetCardTest, SwitchMenuAndSearchFollowTheProbesOfTheNetwork) {
    auto m = model({one, two});
    auto& card = *new ProbeTargetCard(*m, {}, loopbackContext(), {}, [] {});  // the host owns it
    ViewHost host(&card, 900);
    host.layOut();

    // No probe: the link, no menus; the search shows progress while it runs.
    EXPECT_FALSE(card.switchMenu()->isVisibleTo(&card));
    EXPECT_TRUE(card.otherTargetLink()->isVisibleTo(&card));
    EXPECT_FALSE(card.originMenu()->isVisibleTo(&card));
    EXPECT_EQ(card.searchShortcut()->key(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    emit card.searchShortcut()->activated();
    EXPECT_TRUE(m->isDiscovering());
    EXPECT_TRUE(card.searchProgress()->isVisibleTo(&card));
    EXPECT_FALSE(card.searchButton()->isVisibleTo(&card));
    ASSERT_TRUE(wait([&] { return !m->isDiscovering(); }));
    EXPECT_TRUE(card.searchButton()->isVisibleTo(&card));
    EXPECT_TRUE(card.setupPanel()->isVisibleTo(&card));
    host.shootBoth(shots, "card-no-probe");
    // The setup panel sits inset on a faint LAN tint with a fine outline of it, in both looks.
    auto* block = card.setupBlock();
    EXPECT_EQ(card.setupPanel()->geometry().topLeft(), QPoint(ProbeSetupBlock::inset, ProbeSetupBlock::inset));
    const QColor tint = Theme::mark(FeatureCatalog::tint(Feature::lan));
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(host.window(), a);
        const QImage picture = card.grab(block->geometry()).toImage();
        const QColor under = DS::cardFill(card.palette());
        auto blend = [&](double share) {
            return QColor::fromRgbF(under.redF() + (tint.redF() - under.redF()) * share,
                                    under.greenF() + (tint.greenF() - under.greenF()) * share,
                                    under.blueF() + (tint.blueF() - under.blueF()) * share);
        };
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        const QColor fill = picture.pixelColor(6, picture.height() / 2);
        EXPECT_TRUE(near(fill, blend(ProbeSetupBlock::fillOpacity))) << fill.name().toStdString();
        // The outline, inside the edge, is stronger than the fill.
        auto distance = [&](QColor c) {
            return std::abs(c.red() - under.red()) + std::abs(c.green() - under.green()) +
                   std::abs(c.blue() - under.blue());
        };
        EXPECT_GT(distance(picture.pixelColor(0, picture.height() / 2)), distance(fill) + 6);
    }
    Theme::apply(host.window(), Appearance::light);

    // One probe: still the link.
    fleet.start(one);
    m->probePort = fleet.port();
    discover(*m);
    ASSERT_EQ(m->probes().size(), 1U);
    EXPECT_FALSE(card.switchMenu()->isVisibleTo(&card));
    EXPECT_TRUE(card.otherTargetLink()->isVisibleTo(&card));
    EXPECT_FALSE(card.setupPanel()->isVisibleTo(&card));

    // Two: both menus; "Escolher" until one is chosen, then "Trocar".
    fleet.start(two);
    discover(*m);
    ASSERT_EQ(m->probes().size(), 2U);
    m->setSelectedProbeAddress(std::nullopt);
    EXPECT_TRUE(card.switchMenu()->isVisibleTo(&card));
    EXPECT_TRUE(card.originMenu()->isVisibleTo(&card));
    EXPECT_EQ(card.switchMenu()->text(), "Escolher");
    m->selectProbe(m->probes().front());
    EXPECT_EQ(card.switchMenu()->text(), "Trocar");
    const auto entries = entryTexts(*card.switchMenu()->entries());
    EXPECT_TRUE(entries.contains(QString::fromStdString(m->probes()[1].displayName() + " — 127.0.0.2")));
    EXPECT_EQ(entries.back(), "Outro alvo…");
    host.shootBoth(shots, "card-two-probes");

    // Another mode: "Usar os Probes da rede" heads the menu, no origin menu.
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    EXPECT_EQ(entryTexts(*card.switchMenu()->entries()).front(), "Usar os Probes da rede");
    EXPECT_FALSE(card.originMenu()->isVisibleTo(&card));

    // Without a context the shortcut does nothing.
    m->setTargetMode(LANTargetMode::discovered, true);
    card.setContext(std::nullopt);
    EXPECT_FALSE(card.searchButton()->isEnabled());
    emit card.searchShortcut()->activated();
    EXPECT_FALSE(m->isDiscovering());
}

TEST_F(TargetCardTest, AProbeBusyWithAnotherClientsTestCannotBePicked) {
    fleet.start(one);
    fleet.start(two);
    auto other = model({two});
    discover(*other);
    ASSERT_TRUE(other->selectedProbe());
    other->setDurationSeconds(30);
    other->start(loopbackContext());
    ASSERT_TRUE(wait([&] { return other->live().phase.has_value() || !other->isRunning(); }));
    ASSERT_TRUE(other->isRunning());

    auto m = model({one, two});
    discover(*m);
    auto twoBusy = [&] {
        for (const auto& p : m->probes())
            if (p.address == two) return p.busy;
        return false;
    };
    for (int i = 0; i < 5 && !twoBusy(); ++i) discover(*m);
    ASSERT_TRUE(twoBusy());
    for (const auto& p : m->probes())
        if (p.address == one) m->selectProbe(p);
    ProbeSwitchMenu menu(*m);
    QAction* busy = nullptr;
    for (auto* a : menu.entries()->actions())
        if (a->text().contains("127.0.0.2") || a->text().contains("testando")) busy = a;
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_TRUE(busy->text().contains(" — testando com ")) << busy->text().toStdString();
    other->cancel();
    ASSERT_TRUE(wait([&] { return !other->isRunning(); }));
}

// A probe that announces itself over UDP while nothing takes its TCP port:
// the firewall notice, which goes by itself once the failed check ages out.
TEST_F(TargetCardTest, TCPBlockedNoticeAgesOutWithoutAModelChange) {
    fleet.start(one);
    const IPv4Address three(127, 0, 0, 3);
    UDPResponder silent(three, fleet.port(),
                        R"({"name":"Fechado","os":"Linux","tcpPort":)" + std::to_string(fleet.port()) + "}");
    auto m = model({three});
    discover(*m);
    ASSERT_TRUE(wait([&] { return m->tcpBlockedProbes().count(three) > 0; }, 10s));
    ASSERT_TRUE(m->selectedProbe());
    auto& notices = *new TargetNotices(*m, loopbackContext());
    ViewHost host(&notices, 600);
    host.layOut();
    ASSERT_EQ(notices.shown().size(), 1U);
    EXPECT_EQ(notices.shown()[0].kind, TargetNotice::Kind::tcpBlocked);
    EXPECT_EQ(notices.shown()[0].text, ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Linux").message);
    host.shootBoth(shots, "notice-firewall");

    // One wrapping text, the title's sentence first; not cut at a narrow width.
    auto* text = notices.firewallText();
    ASSERT_NE(text, nullptr);
    QTextDocument doc;
    doc.setHtml(text->text());
    const auto advice = ProbeFirewallAdvice::blocked(ProbeFirewallAdvice::Port::tcp, "Linux");
    EXPECT_EQ(doc.toPlainText().toStdString(), advice.title + ". " + advice.message);
    EXPECT_TRUE(text->wordWrap());
    for (int width : {320, 600}) {
        ViewHost narrow(new TargetNotices(*m, loopbackContext()), width);
        narrow.layOut();
        auto* label = narrow.window().findChild<TargetNotices*>()->firewallText();
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
        EXPECT_LE(label->geometry().right(), narrow.window().width()) << width;
        if (width == 320) narrow.shootBoth(shots, "notice-firewall-narrow");
    }
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait([&] { return notices.shown().empty(); }, 15s));
    EXPECT_LT(std::chrono::steady_clock::now() - since, 11s);
}

// The colour in `area` that stands out most from `background`: what is drawn there.
QColor inkOf(const QImage& image, const QRect& area, const QColor& background) {
    QColor best = background;
    int distance = -1;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > distance) distance = d, best = c;
        }
    return best;
}

TEST_F(TargetCardTest, TheControlsARunLocksStayLightOnADarkCard) {
    fleet.start(one);
    auto m = model({one});
    m->setDurationSeconds(5);
    m->setUdpEnabled(false);
    m->setConnectionCount(1);
    discover(*m);
    ASSERT_TRUE(m->selectedProbe());
    auto& card = *new ProbeTargetCard(*m, {}, loopbackContext(), {}, [] {});
    ViewHost host(&card, 1100);
    Theme::apply(host.window(), Appearance::dark);
    host.layOut();
    const QColor fill = DS::cardFill(card.palette());
    auto inWindow = [&](QWidget* w) { return QRect(w->mapTo(&host.window(), QPoint(0, 0)), w->size()); };
    auto searchInk = [&] {
        return inkOf(host.shoot(shots, "card-running", Appearance::dark), inWindow(card.searchButton()), fill);
    };
    // The gear beside "Opções", as the button's style draws it live or locked.
    auto gearInk = [&](QIcon::Mode mode) {
        const QImage gear = card.options()->button()->icon().pixmap(QSize(16, 16), 1.0, mode).toImage();
        QColor ink(0, 0, 0, 0);
        for (int y = 0; y < gear.height(); ++y)
            for (int x = 0; x < gear.width(); ++x)
                if (gear.pixelColor(x, y).alpha() > ink.alpha()) ink = gear.pixelColor(x, y);
        return QColor::fromRgbF(fill.redF() + (ink.redF() - fill.redF()) * ink.alphaF(),
                                fill.greenF() + (ink.greenF() - fill.greenF()) * ink.alphaF(),
                                fill.blueF() + (ink.blueF() - fill.blueF()) * ink.alphaF());
    };
    const QColor liveSearch = searchInk();
    const QColor liveGear = gearInk(QIcon::Normal);
    m->start(loopbackContext());
    ASSERT_TRUE(wait([&] { return m->isRunning(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(card.searchButton()->isEnabled());
    ASSERT_FALSE(card.options()->button()->isEnabled());
    // Faint, as locked controls are, but in the light ink of a dark card, never black.
    const struct {
        const char* what;
        QColor live, locked;
    } symbols[] = {{"the search symbol", liveSearch, searchInk()}, {"the gear", liveGear, gearInk(QIcon::Disabled)}};
    for (const auto& s : symbols) {
        EXPECT_GT(s.locked.lightness(), fill.lightness() + 30)
            << s.what << " locked in " << s.locked.name().toStdString();
        EXPECT_LT(s.locked.lightness(), s.live.lightness() - 30)
            << s.what << " locked in " << s.locked.name().toStdString() << ", live in " << s.live.name().toStdString();
    }
    host.shoot(shots, "card-running", Appearance::light);
    m->cancel();
    ASSERT_TRUE(wait([&] { return !m->isRunning(); }, 30s));
}

TEST_F(TargetCardTest, AFinishedTestAddsARecentChip) {
    fleet.start(one);
    auto m = model({one});
    m->setDurationSeconds(1);
    m->setUdpEnabled(false);
    m->setConnectionCount(1);
    discover(*m);
    ASSERT_TRUE(m->selectedProbe());
    AdvancedPopover popover(
        *m, {}, loopbackContext(), [] {}, nullptr);
    EXPECT_TRUE(popover.section()->recentChips().empty());
    EXPECT_FALSE(popover.section()->recentsRow()->isVisibleTo(&popover));
    m->start(loopbackContext());
    EXPECT_FALSE(popover.section()->isEnabled());
    ASSERT_TRUE(wait([&] { return !m->isRunning(); }, 30s));
    EXPECT_TRUE(popover.section()->isEnabled());
    ASSERT_EQ(popover.section()->recentChips().size(), 1U) << m->errorMessage().value_or("");
    EXPECT_EQ(popover.section()->recentChips()[0]->text(),
              QString::fromStdString(m->probes().front().displayName() + " · 127.0.0.1"));
}

TEST_F(TargetCardTest, VanishedProbeNoticeAndItsOk) {
    fleet.start(one);
    auto m = model({one});
    m->missesToVanish = 1;
    discover(*m);
    ASSERT_TRUE(m->selectedProbe());
    auto& notices = *new TargetNotices(*m, loopbackContext());
    ViewHost host(&notices, 600);
    host.layOut();
    EXPECT_TRUE(notices.shown().empty());
    fleet.stop(one);
    for (int i = 0; i < 3 && !m->vanishedProbe(); ++i) discover(*m);
    ASSERT_TRUE(m->vanishedProbe());
    ASSERT_EQ(notices.shown().size(), 1U);
    EXPECT_EQ(notices.shown()[0].kind, TargetNotice::Kind::vanished);
    host.shootBoth(shots, "notice-vanished");
    ASSERT_NE(notices.dismissButton(), nullptr);
    // "Ok" follows the text on its row.
    auto* ok = notices.dismissButton();
    auto* said = ok->parentWidget()->findChild<TextLabel*>();
    ASSERT_NE(said, nullptr);
    EXPECT_GE(ok->x(), said->geometry().right());
    EXPECT_LE(ok->x() - said->geometry().right(), 16);
    EXPECT_EQ(said->lineCount(said->width()), 1) << "wraps with room to spare";
    // Pressed from the keyboard: the focused button goes with its notice.
    host.window().activateWindow();
    ok->setFocus(Qt::TabFocusReason);
    notices.dismissButton()->click();
    EXPECT_FALSE(m->vanishedProbe());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.shown().empty());
    EXPECT_FALSE(notices.isVisibleTo(&host.window()));
}

TEST_F(TargetCardTest, TypedProbeFoundOrSilent) {
    fleet.start(two);
    auto m = model({});
    auto context = loopbackContext();
    AdvancedPopover popover(
        *m, {}, context, [] {}, nullptr);
    auto* section = popover.section();
    auto* field = section->manualField();
    type(field, " 127.0.0.2 ");
    EXPECT_EQ(m->manualProbeText(), " 127.0.0.2 ");
    EXPECT_EQ(m->targetMode(), LANTargetMode::manualProbe);
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return section->statusLine()->state() == ManualProbeStatusLine::State::found; }));
    EXPECT_TRUE(
        section->statusLine()->text().startsWith(QString::fromStdString(m->manualDetectedProbe()->info.displayName())));
    saveScreenshot(popover.grab().toImage(), shots, "popover-found", Appearance::light);

    field->clear();
    type(field, "127.0.0.9");
    m->detectManualProbe(context);
    ASSERT_TRUE(wait([&] { return section->statusLine()->state() == ManualProbeStatusLine::State::nothing; }));
    EXPECT_EQ(section->statusLine()->text(),
              "Nada respondeu na porta 47474 de 127.0.0.9. Confira o IP, a rota até "
              "essa rede e o firewall do PC.");
    TargetNotices notices(*m, context);
    ASSERT_FALSE(notices.shown().empty());
    EXPECT_EQ(notices.shown()[0].kind, TargetNotice::Kind::nothingAnswers);
}

TEST_F(TargetCardTest, OpenSpeedTestEntryOnASlash24) {
    auto m = model({});
    AdvancedPopover popover(
        *m, {}, lan24(), [] {}, nullptr);
    auto* s = popover.section();
    EXPECT_EQ(s->prefixLabel()->text(), "192.168.1.");
    EXPECT_EQ(s->addressField()->width(), 52);
    EXPECT_EQ(s->addressField()->placeholderText(), "50");
    EXPECT_FALSE(s->issueLine()->isVisibleTo(s));
    struct Case {
        const char* typed;
        std::string issue;
    };
    const Case cases[] = {
        {"0", "Esse é o endereço de rede ou de broadcast da sub-rede 192.168.1.0/24."},
        {"255", "Esse é o endereço de rede ou de broadcast da sub-rede 192.168.1.0/24."},
        {"20", ""},
    };
    for (const auto& c : cases) {
        s->addressField()->clear();
        type(s->addressField(), c.typed);
        EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);
        ASSERT_TRUE(s->issueLine()->isVisibleTo(s)) << c.typed;
        EXPECT_EQ(s->issueLine()->text().toStdString(), *m->inputIssue(lan24()));
        if (!c.issue.empty()) EXPECT_EQ(s->issueLine()->text().toStdString(), c.issue);
    }
    EXPECT_NE(s->issueLine()->text().indexOf("computador"), -1);

    // Port 3001 ticks HTTPS, 3000 clears it.
    s->portField()->clear();
    type(s->portField(), "3001");
    EXPECT_TRUE(s->https()->isChecked());
    s->portField()->clear();
    type(s->portField(), "3000");
    EXPECT_FALSE(s->https()->isChecked());

    // The switch converts the text and moves the focus to the field.
    s->addressField()->clear();
    type(s->addressField(), "50");
    s->entrySwitch()->click();
    EXPECT_TRUE(m->usesFullAddress());
    EXPECT_EQ(s->addressField()->text(), "192.168.1.50");
    EXPECT_EQ(s->addressField()->width(), 170);
    EXPECT_FALSE(s->prefixLabel()->isVisibleTo(s));
    s->entrySwitch()->click();
    EXPECT_EQ(s->addressField()->text(), "50");
    EXPECT_TRUE(s->modeHeader(LANTargetMode::openSpeedTest)->isChecked());
    EXPECT_EQ(s->modeHeader(LANTargetMode::openSpeedTest)->accessibleDescription(), "selected");
    EXPECT_FALSE(s->modeHeader(LANTargetMode::manualProbe)->isChecked());
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(popover, a);
        popover.fitToScreen();
        saveScreenshot(popover.grab().toImage(), shots, "popover-openspeedtest", a);
    }
}

TEST_F(TargetCardTest, RecentChipsAndDeviceSuggestions) {
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json::array({{{"host", "127.0.0.2"}, {"port", 47474}, {"https", false}, {"isProbe", true}},
                                     {{"host", "10.0.0.3"}, {"port", 3001}, {"https", true}, {"name", "NAS"}}}));
    auto m = model({});
    ASSERT_EQ(m->recentTargets().size(), 2U);
    std::vector<HostSuggestion> devices;
    for (int last : {40, 7, 30, 12, 5, 99, 8}) {
        std::vector<std::uint16_t> ports;
        if (last == 30) ports = {3000};
        devices.push_back({IPv4Address(10, 0, 0, static_cast<std::uint8_t>(last)), "PC " + std::to_string(last),
                           std::nullopt, ports});
    }
    AdvancedPopover popover(
        *m, devices, lan24(), [] {}, nullptr);
    auto* s = popover.section();
    ASSERT_EQ(s->recentChips().size(), 2U);
    EXPECT_EQ(s->recentChips()[0]->text(), "127.0.0.2");
    EXPECT_EQ(s->recentChips()[1]->text(), "NAS · 10.0.0.3:3001");
    ASSERT_EQ(s->deviceRows().size(), 5U);
    EXPECT_TRUE(s->deviceRows()[0]->text().startsWith("PC 30"));
    EXPECT_TRUE(s->deviceRows()[1]->text().startsWith("PC 5"));
    EXPECT_TRUE(s->deviceRows()[2]->text().startsWith("PC 7"));
    ASSERT_NE(s->expandButton(), nullptr);
    EXPECT_EQ(s->expandButton()->text(), "Mostrar todos (7)");
    s->expandButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->deviceRows().size(), 7U);
    EXPECT_EQ(s->expandButton()->text(), "Mostrar menos");
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(popover, a);
        popover.fitToScreen();
        saveScreenshot(popover.grab().toImage(), shots, "popover-picks", a);
    }
    EXPECT_GT(s->expandButton()->width(), 0);
    EXPECT_EQ(s->expandButton()->x(), s->deviceRows()[0]->x()) << "under the rows, from their left edge";

    // A device with 3000 open fills the OpenSpeedTest entry, adapted to the subnet.
    s->deviceRows()[0]->click();
    EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);
    EXPECT_EQ(m->portText(), "3000");

    // "Esquecer" from the chip's context menu rewrites the settings.
    s->forgetMenu(1, QPoint(0, 0));
    auto* menu = s->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().front()->text(), "Esquecer 10.0.0.3:3001");
    menu->actions().front()->trigger();
    ASSERT_TRUE(wait([&] { return s->recentChips().size() == 1; }));
    const auto stored = nlohmann::json::parse(*defaults.data(LANSpeedModel::recentTargetsKey));
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0]["host"], "127.0.0.2");
    EXPECT_EQ(settings().dump().find("10.0.0.3"), std::string::npos);
}

TEST_F(TargetCardTest, LongNamesAreCutWithTheWholeNameInTheTooltip) {
    const std::string longName(90, 'N');
    fleet.start(one);
    const IPv4Address three(127, 0, 0, 3);
    UDPResponder announced(
        three, fleet.port(),
        R"({"name":")" + longName + R"(","os":"Linux","tcpPort":)" + std::to_string(fleet.port()) + "}");
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json::array({{{"host", "10.0.0.3"}, {"port", 3001}, {"https", true}, {"name", longName}}}));
    auto m = model({three});
    discover(*m);
    ASSERT_EQ(m->probes().size(), 1U);

    // The destination menu: the address stays at the end.
    ProbeSwitchMenu menu(*m);
    QAction* entry = nullptr;
    for (auto* a : menu.entries()->actions())
        if (a->text().endsWith("127.0.0.3")) entry = a;
    ASSERT_NE(entry, nullptr);
    EXPECT_LT(entry->text().size(), static_cast<qsizetype>(longName.size()));
    EXPECT_EQ(entry->toolTip().toStdString(), longName + " — 127.0.0.3");
    EXPECT_TRUE(menu.entries()->toolTipsVisible());

    const std::vector<HostSuggestion> devices{{IPv4Address(10, 0, 0, 9), longName, std::nullopt, {}}};
    AdvancedPopover popover(
        *m, devices, lan24(), [] {}, nullptr);
    auto* s = popover.section();
    ASSERT_EQ(s->recentChips().size(), 1U);
    auto* chip = s->recentChips()[0];
    EXPECT_TRUE(chip->text().endsWith("10.0.0.3:3001")) << chip->text().toStdString();
    EXPECT_TRUE(chip->toolTip().startsWith(QString::fromStdString(longName + " · 10.0.0.3:3001")));
    ASSERT_EQ(s->deviceRows().size(), 1U);
    auto* row = s->deviceRows()[0];
    EXPECT_FALSE(row->text().contains(QString::fromStdString(longName)));
    EXPECT_TRUE(row->text().contains("10.0.0.9"));
    EXPECT_TRUE(row->toolTip().startsWith(QString::fromStdString(longName)));
    popover.fitToScreen();
    popover.show();
    QCoreApplication::processEvents();
    EXPECT_LE(popover.findChild<QScrollArea*>()->widget()->sizeHint().width(), AdvancedPopover::fixedWidth);
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(popover, a);
        saveScreenshot(popover.grab().toImage(), shots, "popover-long-names", a);
    }

    // A "&" in a name is shown, not taken as a keyboard mnemonic.
    const std::vector<HostSuggestion> amp{{IPv4Address(10, 0, 0, 8), "Sala & Cozinha", std::nullopt, {}}};
    s->setSuggestions(amp);
    ASSERT_EQ(s->deviceRows().size(), 1U);
    EXPECT_TRUE(s->deviceRows()[0]->text().startsWith("Sala && Cozinha"));
    // A screen reader reads the name as it stands, the long one whole.
    auto spoken = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    EXPECT_EQ(spoken(s->deviceRows()[0]), "Sala & Cozinha, 10.0.0.8");
    s->setSuggestions(devices);
    EXPECT_EQ(spoken(s->deviceRows()[0]), QString::fromStdString(longName + ", 10.0.0.9"));
}

TEST_F(TargetCardTest, APopoverTallerThanTheScreenScrolls) {
    auto m = model({});
    std::vector<HostSuggestion> devices;
    for (int i = 1; i <= 60; ++i)
        devices.push_back(
            {IPv4Address(10, 0, 0, static_cast<std::uint8_t>(i)), "PC " + std::to_string(i), std::nullopt, {}});
    AdvancedPopover popover(
        *m, devices, lan24(), [] {}, nullptr);
    popover.section()->expandButton()->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(popover.section()->deviceRows().size(), 60U);
    popover.fitToScreen();
    popover.show();
    QCoreApplication::processEvents();
    const int room = QGuiApplication::primaryScreen()->availableGeometry().height();
    auto* scroll = popover.findChild<QScrollArea*>();
    ASSERT_GT(scroll->widget()->sizeHint().height(), room);
    EXPECT_LE(popover.height(), room);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The last row can be scrolled into view.
    scroll->ensureWidgetVisible(popover.section()->deviceRows().back());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
}

TEST_F(TargetCardTest, OptionsReachTheSettingsAndAFreshModel) {
    auto m = model({});
    auto& button = *new TestOptionsButton(*m);
    ViewHost host(&button, 600);
    host.layOut();
    EXPECT_FALSE(button.summary()->isVisibleTo(&button));
    button.toggleOptions();
    auto* panel = button.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 360);
    EXPECT_FALSE(panel->restore()->isEnabled());
    auto pick = [](QComboBox* box, const QString& text) {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    };
    pick(panel->duration(), "20 s");
    pick(panel->connections(), "1");
    panel->udp()->click();
    EXPECT_FALSE(panel->rate()->isEnabled());
    EXPECT_EQ(button.summary()->text(), "20 s · 1 conexão · sem UDP");
    EXPECT_TRUE(panel->restore()->isEnabled());
    saveScreenshot(button.popover()->grab().toImage(), shots, "options-popover", Appearance::light);
    {
        auto fresh = model({});
        EXPECT_EQ(fresh->durationSeconds(), 20);
        EXPECT_EQ(fresh->connectionCount(), 1);
        EXPECT_FALSE(fresh->udpEnabled());
    }
    EXPECT_EQ(settings()[LANSpeedModel::durationKey], 20);

    panel->restore()->click();
    pick(panel->packet(), "1.400 bytes");
    // The rate reads as the defaults line under the form writes it.
    EXPECT_EQ(button.summary()->text(), "UDP 50 Mbps");
    EXPECT_EQ(panel->rate()->currentText(), "50 Mbps");
    panel->restore()->click();
    EXPECT_FALSE(button.summary()->isVisibleTo(&button));

    // An OpenSpeedTest server is measured over TCP alone: the UDP options say nothing of it.
    pick(panel->rate(), "10 Mbps");
    EXPECT_EQ(button.summary()->text(), "UDP 10 Mbps");
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    EXPECT_FALSE(button.summary()->isVisibleTo(&button)) << button.summary()->text().toStdString();
    EXPECT_TRUE(panel->restore()->isEnabled()) << "the form still holds a rate to restore";
    pick(panel->duration(), "20 s");
    EXPECT_EQ(button.summary()->text(), "20 s");
    m->setTargetMode(LANTargetMode::manualProbe, true);
    EXPECT_EQ(button.summary()->text(), "20 s · UDP 10 Mbps");
    panel->restore()->click();
    EXPECT_FALSE(button.summary()->isVisibleTo(&button));
    auto fresh = model({});
    EXPECT_EQ(fresh->udpPacketSize(), 1200);
    EXPECT_EQ(fresh->durationSeconds(), 10);
    EXPECT_TRUE(fresh->udpEnabled());
}

TEST_F(TargetCardTest, BothPopoversOpenAndCloseFromTheKeyboard) {
    auto m = model({});
    auto& card = *new ProbeTargetCard(*m, {}, lan24(), {}, [] {});
    ViewHost host(&card, 900);
    host.layOut();
    host.window().activateWindow();

    // "Outro alvo…": showsAdvanced opens it; Escape closes it and writes false.
    card.otherTargetLink()->setFocus();
    key(card.otherTargetLink(), Qt::Key_Space);
    EXPECT_TRUE(m->showsAdvanced());
    ASSERT_NE(card.advanced(), nullptr);
    ASSERT_TRUE(wait([&] { return card.advanced()->isVisible(); }, 5s));
    EXPECT_EQ(card.advanced()->width(), AdvancedPopover::fixedWidth);
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(*card.advanced(), a);
        saveScreenshot(card.advanced()->grab().toImage(), shots, "popover-other-target", a);
    }
    key(card.advanced(), Qt::Key_Escape);
    EXPECT_FALSE(card.advanced()->isVisible());
    EXPECT_FALSE(m->showsAdvanced());

    // Typed text survives; "Pronto" closes too.
    m->setShowsAdvanced(true);
    ASSERT_TRUE(card.advanced()->isVisible());
    type(card.advanced()->section()->manualField(), "10.0.0.21");
    card.advanced()->done()->click();
    EXPECT_FALSE(m->showsAdvanced());
    m->setShowsAdvanced(true);
    EXPECT_EQ(card.advanced()->section()->manualField()->text(), "10.0.0.21");
    m->setShowsAdvanced(false);
    EXPECT_FALSE(card.advanced()->isVisible());

    // The options popover: Space opens, Escape closes and the focus returns.
    auto* gear = card.options()->button();
    gear->setFocus();
    key(gear, Qt::Key_Space);
    ASSERT_NE(card.options()->popover(), nullptr);
    EXPECT_TRUE(card.options()->popover()->isVisible());
    key(card.options()->popover(), Qt::Key_Escape);
    EXPECT_FALSE(card.options()->popover()->isVisible());

    // The card in manual mode with its cannot-start notice.
    m->setManualProbeText("10.0.0");
    ASSERT_TRUE(m->startIssue(lan24()));
    ASSERT_FALSE(card.notices()->shown().empty());
    EXPECT_EQ(card.notices()->shown().back().text, *m->startIssue(lan24()));
    EXPECT_FALSE(card.startButton()->isEnabled());
    // The controls take their new places on the next turn of the event loop.
    auto* holder = card.switchMenu()->parentWidget();
    ASSERT_TRUE(wait([&] { return holder->width() == holder->sizeHint().width(); }, 5s));
    host.shootBoth(shots, "card-manual");
}

TEST_F(TargetCardTest, ProntoIsTheDesignsButtonAndReturnDoesWhatTheFocusSays) {
    fleet.start(two);
    auto m = model({});
    int starts = 0;
    auto& card = *new ProbeTargetCard(*m, {{IPv4Address(10, 0, 0, 30), "Servidor", std::nullopt, {3000}}}, lan24(), {},
                                      [&] { ++starts; });
    ViewHost host(&card, 900);
    host.layOut();
    host.window().activateWindow();
    m->setShowsAdvanced(true);
    auto* popover = card.advanced();
    ASSERT_TRUE(popover && popover->isVisible());

    // Filled like the design's prominent buttons, in either look, not the platform's default button.
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(*popover, a);
        QCoreApplication::processEvents();
        const QImage picture = popover->done()->grab().toImage();
        const QColor fill = Theme::fillUnderWhiteText(Theme::accent(popover->palette()));
        const QColor inside = picture.pixelColor(4, picture.height() / 2);
        EXPECT_LT(colorDistance(inside, fill), 8)
            << inside.name().toStdString() << " for " << fill.name().toStdString();
    }

    auto enter = [&](QWidget* at) {
        at->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(popover->focusWidget(), at);
        key(at, Qt::Key_Return);
    };
    // In a field Return starts the test and leaves the popover open.
    enter(popover->section()->manualField());
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(m->showsAdvanced());
    // On a button Return presses that button.
    enter(popover->section()->deviceRows().front());
    EXPECT_EQ(m->targetMode(), LANTargetMode::openSpeedTest);
    EXPECT_TRUE(m->showsAdvanced());
    EXPECT_EQ(starts, 1);
    // Elsewhere it is "Pronto".
    enter(popover->section()->https());
    EXPECT_FALSE(m->showsAdvanced());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace kestrava::test
