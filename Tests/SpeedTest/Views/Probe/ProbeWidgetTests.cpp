// The probe pieces of the speed screens: origin menu and details against real
// probes, the fact line at three widths, the identity line's forms, the
// export menu and the setup panel.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "SpeedTest/Probe/Engine/ProbeProblem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeDetailsPopover.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/ProbeStatusBadge.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"
#include "SpeedTest/Views/Probe/ProbeViewsTest.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/ViewShots.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
const QString shots = QStringLiteral("SpeedTest/Probe");

QStringList entryTexts(const QMenu& menu) {
    QStringList out;
    for (const auto* a : menu.actions()) out << (a->isSeparator() ? "[" + a->text() + "]" : a->text());
    return out;
}

void escape(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// WCAG contrast of a translucent text colour laid over an opaque background.
double contrast(const QColor& text, const QColor& background) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double a = text.alphaF();
    const QColor shown = QColor::fromRgbF(static_cast<float>(text.redF() * a + background.redF() * (1 - a)),
                                          static_cast<float>(text.greenF() * a + background.greenF() * (1 - a)),
                                          static_cast<float>(text.blueF() * a + background.blueF() * (1 - a)));
    const double l1 = luminance(shown), l2 = luminance(background);
    return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

QAction* entry(const QMenu& menu, const QString& text) {
    for (auto* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST_F(ProbeViewsTest, OriginMenuListsTheOtherProbesAndChoosesThroughTheModel) {
    auto m = discovered();
    ASSERT_EQ(m->probes().size(), 3u);
    auto* menu = new OriginMenu(*m, one, false);
    ViewHost host(menu, 420);
    EXPECT_EQ(menu->text(), "De: este computador");
    EXPECT_EQ(menu->toolTip().toStdString(), OriginMenu::help);
    EXPECT_EQ(menu->popupMode(), QToolButton::InstantPopup);

    const auto* second =
        &*std::find_if(m->probes().begin(), m->probes().end(), [](auto& p) { return p.address == two; });
    const QString secondTitle = QString::fromStdString(second->displayName() + " — 127.0.0.2");
    const QString oldTitle = QStringLiteral("Velho — versão antiga, atualize para a 1.3.0");
    QStringList expected{"Este computador", "[Outro Probe mede (este computador só acompanha)]"};
    for (const auto& p : m->probes())  // in the model's order
        if (p.address != one) expected << QString::fromStdString(OriginMenu::title(p));
    EXPECT_EQ(entryTexts(*menu->entries()).join("|").toStdString(), expected.join("|").toStdString());
    EXPECT_TRUE(expected.contains(secondTitle));
    EXPECT_TRUE(expected.contains(oldTitle));
    EXPECT_TRUE(entry(*menu->entries(), secondTitle)->isEnabled());
    EXPECT_FALSE(entry(*menu->entries(), oldTitle)->isEnabled());
    EXPECT_EQ(OriginMenu::title(*second), secondTitle.toStdString());
    host.shootBoth(shots, "origin-menu-button");

    // The open menu, from the keyboard.
    Theme::apply(*menu->entries(), Appearance::light);
    menu->setFocus();
    // showMenu returns when the menu closes: a timer pictures and closes it.
    QTimer::singleShot(0, menu->entries(), [&] {
        saveScreenshot(menu->entries()->grab().toImage(), shots, "origin-menu-open", Appearance::light);
        escape(menu->entries());
    });
    menu->showMenu();

    entry(*menu->entries(), secondTitle)->trigger();
    pump();
    ASSERT_EQ(m->originAddress(), two);
    EXPECT_EQ(menu->text(), QString::fromStdString("De: " + second->displayName()));
    EXPECT_EQ(entry(*menu->entries(), QStringLiteral("Este computador"))->icon().isNull(), false);

    // With the origin as destination, this computer measures again.
    menu->setDestination(two);
    EXPECT_EQ(menu->text(), "De: este computador");
    menu->setDisabledByOwner(true);
    EXPECT_FALSE(menu->isEnabled());
    menu->setDisabledByOwner(false);
    EXPECT_TRUE(menu->isEnabled());
    menu->setDestination(std::nullopt);
    EXPECT_EQ(menu->entries()->actions().size(), 5);  // every probe is a candidate
}

TEST_F(ProbeViewsTest, NamesFromTheNetworkReadAsTheyStandAndKeepTheMenusNarrow) {
    fleet.start(one);
    const IPv4Address four(127, 0, 0, 4);
    const std::string longName(90, 'N');
    auto announce = [&](const IPv4Address& at, const std::string& name) {
        return std::make_unique<UDPResponder>(at, fleet.port(),
                                              R"({"name":")" + name + R"(","version":"1.3.0","features":["peer"],)" +
                                                  R"("tcpPort":)" + std::to_string(fleet.port()) + "}");
    };
    auto sala = announce(three, "Sala & Cozinha");
    auto longOne = announce(four, longName);
    auto m = makeModel();
    m->probePort = fleet.port();
    m->discoveryDuration = 0.4s;
    m->discoveryTargets = std::vector<IPv4Address>{one, three, four};
    bool done = false;
    m->refreshProbes(loopbackContext(), false, [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_EQ(m->probes().size(), 3U);
    auto probeAt = [&](const IPv4Address& a) {
        return *std::find_if(m->probes().begin(), m->probes().end(), [&](auto& p) { return p.address == a; });
    };

    auto* menu = new OriginMenu(*m, one, false);
    ViewHost host(menu, 420);
    // A menu entry reads "&" as a mnemonic unless it is doubled; a long name is cut in the middle.
    EXPECT_NE(entry(*menu->entries(), "Sala && Cozinha — 127.0.0.3"), nullptr)
        << entryTexts(*menu->entries()).join("|").toStdString();
    QAction* cut = nullptr;
    for (auto* a : menu->entries()->actions())
        if (a->text().endsWith("— 127.0.0.4")) cut = a;
    ASSERT_NE(cut, nullptr);
    EXPECT_LT(menu->entries()->fontMetrics().horizontalAdvance(cut->text()), 400);
    EXPECT_EQ(cut->toolTip().toStdString(), longName + " — 127.0.0.4");
    // The button draws its label as it stands, cut when long; a screen reader hears it whole.
    m->selectOrigin(probeAt(three));
    pump();
    EXPECT_EQ(menu->text(), "De: Sala & Cozinha");
    EXPECT_EQ(menu->accessibleName(), "De: Sala & Cozinha");
    m->selectOrigin(probeAt(four));
    pump();
    EXPECT_LE(menu->sizeHint().width(), 320);
    EXPECT_EQ(menu->accessibleName().toStdString(), "De: " + longName);
    m->selectOrigin(std::nullopt);

    // The identity line's name button shows the name, "&" included.
    m->selectProbe(probeAt(three));
    auto* identity = new TargetIdentity(*m, loopbackContext());
    ViewHost line(identity, 900);
    line.layOut();
    ASSERT_TRUE(identity->nameButton());
    EXPECT_EQ(identity->nameButton()->text(), "Sala && Cozinha");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(identity->nameButton())->text(QAccessible::Name), "Sala & Cozinha");
}

TEST_F(ProbeViewsTest, OnlyTheDestinationLeavesJustThisComputer) {
    fleet.start(one);
    auto m = makeModel();
    m->probePort = fleet.port();
    m->discoveryDuration = 0.4s;
    m->discoveryTargets = std::vector<IPv4Address>{one};
    bool done = false;
    m->refreshProbes(loopbackContext(), false, [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    OriginMenu menu(*m, one, false);
    EXPECT_EQ(entryTexts(*menu.entries()).join("|").toStdString(), "Este computador");
}

TEST_F(ProbeViewsTest, TheDetailsPopoverShowsTheProbesOwnDescription) {
    auto m = discovered(false);
    const auto probe = *m->selectedProbe();
    const auto info = m->info(probe);
    ASSERT_TRUE(info.os && info.version);
    const auto rows = ProbeDetailsPopover::rows(info);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Sistema", *info.os}));
    EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"Kestrava Probe", "versão " + *info.version}));
    EXPECT_EQ(rows[2].first, "IP");
    // Facts a probe sent empty leave their rows out, as missing ones do: no "versão " on nothing.
    SpeedTestResult::ProbeInfo blank;
    blank.name = "Sala";
    blank.os = "";
    blank.version = " ";
    blank.cpuModel = "";
    blank.cpuCount = 4;
    blank.address = IPv4Address(10, 0, 0, 7);
    SpeedTestResult::ProbeInfo::NetworkInterface card;
    card.ip = "10.0.0.7";
    card.adapter = "";
    card.name = "eth0";
    card.mac = "";
    card.kind = SpeedTestResult::ProbeInfo::NetworkInterface::Kind::ethernet;
    blank.interfaces = {card};
    EXPECT_EQ(ProbeDetailsPopover::rows(blank),
              (std::vector<std::pair<std::string, std::string>>{
                  {"IP", "10.0.0.7"}, {"Placa", "eth0"}, {"Link", "cabo"}, {"Processador", "4 núcleos lógicos"}}));

    auto* identity = new TargetIdentity(*m, loopbackContext());
    ViewHost host(identity, 900);
    host.layOut();
    host.window().show();
    ASSERT_TRUE(identity->nameButton());
    EXPECT_EQ(identity->nameButton()->toolTip().toStdString(), ProbeText::detailsHelp(info));
    // From the keyboard: the name button takes focus and Space opens the details.
    EXPECT_EQ(identity->nameButton()->focusPolicy(), Qt::StrongFocus);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(identity->nameButton(), &press);
    QApplication::sendEvent(identity->nameButton(), &release);
    ASSERT_TRUE(identity->showsDetails());
    Popover* popover = identity->popover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->windowFlags() & Qt::Popup);
    auto* details = popover->findChild<ProbeDetailsPopover*>();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->valueLabels().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(details->valueLabels()[i]->text().toStdString(), rows[i].second);
        EXPECT_TRUE(details->valueLabels()[i]->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(*popover, a);
        saveScreenshot(popover->grab().toImage(), shots, "details-popover", a);
        // The titles stay readable on the popover's background: 4.5:1 at least.
        ASSERT_EQ(details->keyLabels().size(), rows.size());
        const QColor background = Theme::windowBackground(popover->palette());
        for (const auto* key : details->keyLabels())
            EXPECT_GE(contrast(key->effectiveColor(), background), 4.5)
                << key->text().toStdString() << (a == Appearance::dark ? " dark" : " light");
        // and the values are the stronger of the two.
        for (const auto* value : details->valueLabels())
            EXPECT_GT(contrast(value->palette().color(QPalette::WindowText), background),
                      contrast(details->keyLabels().front()->effectiveColor(), background))
                << value->text().toStdString();
    }
    escape(popover);
    pump();
    EXPECT_FALSE(identity->showsDetails());
    host.window().hide();
}

TEST(Popover, StaysOnTheScreen) {
    const QRect screen(0, 0, 1000, 700);
    EXPECT_EQ(Popover::placement(QRect(100, 100, 80, 20), QSize(300, 200), screen), QPoint(100, 124));
    EXPECT_EQ(Popover::placement(QRect(900, 100, 80, 20), QSize(300, 200), screen), QPoint(700, 124));
    EXPECT_EQ(Popover::placement(QRect(100, 650, 80, 20), QSize(300, 200), screen), QPoint(100, 446));
    EXPECT_EQ(Popover::placement(QRect(100, 100, 80, 20), QSize(300, 900), screen), QPoint(100, 0));
}

TEST(ProbeFacts, TheFirstVariantThatFitsAtEachWidth) {
    const std::vector<std::vector<std::string>> variants{
        {"Windows 11 Pro", "192.168.1.20", "cabo 1 Gbps"}, {"192.168.1.20", "cabo 1 Gbps"}, {"192.168.1.20"}};
    QStringList lines;
    for (const auto& v : variants) lines << QString::fromStdString(ProbeText::joined(v));
    for (int width : {900, 450, 200, 60}) {
        auto* facts = new ProbeFacts(variants);
        ViewHost host(facts, width);
        host.layOut();
        const QFontMetrics metrics(facts->findChild<QLabel*>()->font());
        int expected = -1;
        for (int i = 0; i < lines.size() && expected < 0; ++i)
            if (metrics.horizontalAdvance(lines[i]) <= facts->width() - 2) expected = i;
        EXPECT_EQ(facts->shownIndex(), expected) << width;
        EXPECT_EQ(facts->shownText(), expected < 0 ? QString() : lines[expected]) << width;
        if (width == 900) EXPECT_EQ(facts->shownIndex(), 0);
        if (width == 60) EXPECT_EQ(facts->shownIndex(), -1);
        host.shootBoth(shots, QString("facts-%1").arg(width));
    }
    // Again on resize, at the edge of the middle line.
    auto* facts = new ProbeFacts(variants);
    ViewHost host(facts, 900);
    host.layOut();
    const int middle = QFontMetrics(facts->findChild<QLabel*>()->font()).horizontalAdvance(lines[1]);
    facts->resize(middle + 2, facts->height());
    EXPECT_EQ(facts->shownIndex(), 1);
    facts->resize(middle + 1, facts->height());
    EXPECT_EQ(facts->shownIndex(), 2);
    facts->setVariants({});
    EXPECT_EQ(facts->shownIndex(), -1);
}

TEST_F(ProbeViewsTest, TheIdentityLineAtThreeWidthsAndAMarkupName) {
    auto m = discovered(false);
    for (int width : {900, 450, 200}) {
        auto* identity = new TargetIdentity(*m, loopbackContext());
        ViewHost host(identity, width);
        host.layOut();
        ASSERT_TRUE(identity->facts());
        // Whatever the width, a shown line fits whole.
        EXPECT_LE(identity->facts()->findChild<QLabel*>()->sizeHint().width() - 2,
                  std::max(identity->facts()->width(), 0) + (identity->facts()->shownIndex() < 0 ? 10000 : 0));
        EXPECT_EQ(
            identity->facts()->shownIndex(),
            ProbeFacts::fittingIndex(
                [&] {
                    QStringList l;
                    for (const auto& v : ProbeText::factVariants(m->info(*m->selectedProbe()), *m->selectedProbe()))
                        l << QString::fromStdString(ProbeText::joined(v));
                    return l;
                }(),
                identity->facts()->findChild<QLabel*>()->font(), identity->facts()->width() - 2));
        // The chip follows the line shown, not the room a longer line would take.
        const QFontMetrics metrics(identity->facts()->findChild<QLabel*>()->font());
        const int shown = metrics.horizontalAdvance(identity->facts()->shownText());
        EXPECT_LE(identity->facts()->width(), shown + 2)
            << width << ": " << identity->facts()->shownText().toStdString();
        EXPECT_LE(identity->badge()->x() - identity->facts()->geometry().right(), 9) << width;
        host.shootBoth(shots, QString("identity-%1").arg(width));
    }

    // A probe that names itself with markup shows the characters.
    DiscoveredProbe marked = m->probes()[0];
    marked.name = "<b>x</b><img src=x>";
    OriginMenu menuTitle(*m, std::nullopt, false);
    EXPECT_EQ(OriginMenu::title(marked), "<b>x</b><img src=x> — 127.0.0.1");
    SpeedTestResult::ProbeInfo info = m->info(m->probes()[0]);
    info.name = marked.name;
    auto* details = new ProbeDetailsPopover(info);
    ViewHost host(details, 420);
    const auto labels = details->findChildren<TextLabel*>();
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front()->text(), "<b>x</b><img src=x>");
    for (auto* v : details->valueLabels()) EXPECT_EQ(v->textFormat(), Qt::PlainText);
    host.shootBoth(shots, "details-markup");
}

TEST_F(ProbeViewsTest, TheIdentityLineForms) {
    auto m = makeModel();
    {
        auto* searching = new TargetIdentity(*m, loopbackContext());
        ViewHost host(searching, 640);
        EXPECT_EQ(searching->titleText(), "Procurando Kestrava Probe na rede…");
        host.shootBoth(shots, "identity-searching");
    }
    m->setTargetMode(LANTargetMode::manualProbe, true);
    auto* manual = new TargetIdentity(*m, loopbackContext());
    ViewHost host(manual, 640);
    host.layOut();
    EXPECT_EQ(manual->titleText(), "Kestrava Probe");
    EXPECT_EQ(manual->facts()->shownText(), "digite o IP em Outro alvo…");
    EXPECT_FALSE(manual->badge());
    m->setManualProbeText("10.0.0.9 \t");
    EXPECT_EQ(TargetIdentity::manualFacts(*m), (std::vector<std::vector<std::string>>{{"10.0.0.9 (IP manual)"}}));
    host.shootBoth(shots, "identity-manual");

    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    EXPECT_EQ(manual->titleText(), "OpenSpeedTest");
    EXPECT_EQ(manual->toolTip(), "Servidor OpenSpeedTest (compatibilidade), escolhido em Outro alvo…");
    host.shootBoth(shots, "identity-openspeedtest");
}

// The readiness chip of the shown probe, or "" when there is none.
QString chipText(const TargetIdentity& identity) {
    auto* badge = qobject_cast<ProbeStatusBadge*>(identity.badge());
    if (!badge) return "(no probe line)";
    auto* chip = qobject_cast<QualityBadge*>(badge->tagged()->tag());
    return chip ? chip->text() : QString();
}

TEST_F(ProbeViewsTest, TheReadinessChipAgreesWithOurOwnRunAndTheProblemCard) {
    auto m = discovered(false);
    m->setDurationSeconds(5);
    auto* identity = new TargetIdentity(*m, loopbackContext());
    ViewHost host(identity, 900);
    host.layOut();
    EXPECT_EQ(chipText(*identity), "pronto");

    // During our own test the probe is taken: no "pronto".
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return m->isRunning(); }));
    pump();
    EXPECT_EQ(chipText(*identity), "");
    m->cancel();
    ASSERT_TRUE(until([&] { return !m->isRunning(); }, 30s));
    pump();
    EXPECT_EQ(chipText(*identity), "pronto");

    // The probe's program is gone while its announcement is still listed: the
    // problem card says nothing listens there, and so does the chip.
    fleet.stop(one);
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return !m->isRunning() && m->probeProblem(); }, 30s));
    pump();
    ASSERT_TRUE(m->selectedProbe());
    EXPECT_EQ(chipText(*identity), "sem resposta") << rawValue(m->probeProblem()->kind());
    host.shootBoth(shots, "identity-after-problem");

    // The typed-address form follows the same rule.
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.2");
    m->detectManualProbe(loopbackContext());
    ASSERT_TRUE(until([&] { return m->manualDetectedProbe().has_value(); }));
    pump();
    ASSERT_TRUE(qobject_cast<QualityBadge*>(identity->badge()));
    EXPECT_EQ(qobject_cast<QualityBadge*>(identity->badge())->text(), "pronto");
    fleet.stop(two);
    m->start(loopbackContext());
    ASSERT_TRUE(until([&] { return !m->isRunning() && m->probeProblem(); }, 30s));
    pump();
    auto* chip = qobject_cast<QualityBadge*>(identity->badge());
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "sem resposta");
}

// Another screen (the path map, the load test) hands in what it knows and gets the LAN screen's chip.
TEST_F(ProbeViewsTest, AnotherScreensChipFollowsTheSameRule) {
    auto m = discovered(false);
    const auto probe = *m->selectedProbe();
    using C = ProbeReadiness::Contact;
    const struct {
        ProbeReadiness::Facts facts;
        QString chip;
    } cases[] = {
        {{}, "pronto"},
        {{.lastContact = C::silent}, "sem resposta"},
        {{.ownRun = true}, ""},
        {{.usable = false}, ""},
    };
    for (const auto& c : cases) {
        ProbeStatusBadge badge(c.facts, probe, nullptr);
        auto* chip = qobject_cast<QualityBadge*>(badge.tagged()->tag());
        EXPECT_EQ(chip ? chip->text() : QString(), c.chip);
    }
}

TEST_F(ProbeViewsTest, TheCountOfProbesNotChosenAgreesWithTheNumber) {
    auto m = discovered(false);
    auto* identity = new TargetIdentity(*m, loopbackContext());
    ViewHost host(identity, 640);
    m->setSelectedProbeAddress(std::nullopt);
    EXPECT_EQ(identity->titleText(), "2 Probes na rede: escolha o de destino");
    auto single = makeModel();
    single->probePort = fleet.port();
    single->discoveryDuration = std::chrono::milliseconds(400);
    single->discoveryTargets = std::vector<IPv4Address>{one};
    bool done = false;
    single->refreshProbes(loopbackContext(), false, [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_EQ(single->probes().size(), 1U);
    single->setSelectedProbeAddress(std::nullopt);
    auto* alone = new TargetIdentity(*single, loopbackContext());
    ViewHost other(alone, 640);
    pump();
    EXPECT_EQ(alone->titleText(), "1 Probe na rede: escolha o de destino");
}

TEST_F(ProbeViewsTest, TheNoProbeTitleIsReadTextNotAFootnote) {
    auto m = makeModel();
    m->discoveryTargets = std::vector<IPv4Address>{};
    m->discoveryDuration = std::chrono::milliseconds(100);
    bool done = false;
    m->refreshProbes(loopbackContext(), false, [&] { done = true; });
    ASSERT_TRUE(until([&] { return done; }));
    ASSERT_TRUE(m->hasDiscovered());
    auto* identity = new TargetIdentity(*m, loopbackContext());
    ViewHost host(identity, 640);
    host.layOut();
    ASSERT_EQ(identity->titleText(), "Nenhum Kestrava Probe nesta rede");
    TextLabel* title = nullptr;
    for (auto* l : identity->findChildren<TextLabel*>())
        if (l->text() == identity->titleText()) title = l;
    ASSERT_TRUE(title);
    EXPECT_NE(title->tone(), TextLabel::Tone::tertiary);
    for (auto a : {Appearance::light, Appearance::dark}) {
        Theme::apply(host.window(), a);
        // As strong as the secondary tone of the design, at least.
        const QColor card = DS::cardFill(title->palette());
        EXPECT_GE(contrast(title->effectiveColor(), card) + 1e-6, contrast(Theme::secondary(title->palette()), card))
            << (a == Appearance::dark ? "dark" : "light");
    }
}

TEST(ProbeExportMenu, ItsIconFollowsTheWindowIntoDark) {
    auto* menu = new ProbeExportMenu([](ProbePackage) {});
    ViewHost host(menu, 320);
    Theme::apply(host.window(), Appearance::light);
    host.layOut();
    EXPECT_EQ(menu->iconColor(), Theme::primary(menu->palette()));
    Theme::apply(host.window(), Appearance::dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->iconColor(), Theme::primary(Theme::palette(Appearance::dark)));
}

TEST(ProbeExportMenu, HandsTheChosenEditionOnce) {
    std::vector<ProbePackage> chosen;
    auto* menu = new ProbeExportMenu([&](ProbePackage p) { chosen.push_back(p); });
    ViewHost host(menu, 320);
    EXPECT_EQ(menu->text(), "Salvar o Probe…");
    EXPECT_EQ(menu->toolTip().toStdString(), ProbeExportMenu::help);
    QStringList titles;
    for (auto* a : menu->entries()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Para Windows (KestravaProbe.exe)…", "Para Linux e Raspberry Pi (ARM e x86)…",
                                   "Para Mac (barra de menus)…", "Para Android (APK)…"}));
    entry(*menu->entries(), "Para Android (APK)…")->trigger();
    EXPECT_EQ(chosen, std::vector<ProbePackage>{ProbePackage::android});
    host.shootBoth(shots, "export-menu");
}

TEST(ProbeSetupPanel, StepsWithAndWithoutTheMenu) {
    auto* bare = new ProbeSetupPanel();
    EXPECT_FALSE(bare->exportMenu());
    ViewHost bareHost(bare, 360);
    bareHost.shootBoth(shots, "setup-panel-narrow");
    bareHost.layOut();
    for (auto* label : bare->findChildren<TextLabel*>())
        EXPECT_FALSE(label->isTruncated(label->width())) << label->text().toStdString();

    int calls = 0;
    auto* panel = new ProbeSetupPanel([&](ProbePackage) { ++calls; });
    ASSERT_TRUE(panel->exportMenu());
    ViewHost host(panel, 720);
    host.shootBoth(shots, "setup-panel");
    host.layOut();
    // The menu stands at the right end of the heading row.
    EXPECT_GE(panel->exportMenu()->geometry().right(), panel->width() - 2);
    QStringList texts;
    for (auto* label : panel->findChildren<TextLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(ProbeSetupPanel::steps[0])));
    EXPECT_TRUE(texts.contains(QString::fromUtf8(ProbeSetupPanel::closing)));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kestrava::test
