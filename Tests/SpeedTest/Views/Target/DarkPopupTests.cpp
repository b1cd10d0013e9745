// Every popover and menu of the target card opens dark from a dark window:
// pop-ups are windows of their own, and take their look from their opener.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tuple>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/ProbeSwitchMenu.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "SpeedTest/Views/Target/TestOptionsButton.hpp"
#include "SpeedTest/Views/Target/TestOptionsPanel.hpp"
#include "Support/Qt/OffscreenRender.hpp"

namespace kestrava::test {
namespace {

const QString openShots = QStringLiteral("SpeedTest/Target/open");

QImage shot(QWidget& popup) {
    QCoreApplication::processEvents();
    return popup.grab().toImage();
}

TEST_F(TargetCardTest, PopoversAndMenusOpenDarkFromADarkWindow) {
    auto m = model({});
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* row = new QHBoxLayout(&window);
    auto* options = new TestOptionsButton(*m);
    auto* origin = new OriginMenu(*m, std::nullopt, false);
    auto* switcher = new ProbeSwitchMenu(*m);
    auto* exporter = new ProbeExportMenu([](ProbePackage) {});
    for (QWidget* w : std::initializer_list<QWidget*>{options, origin, switcher, exporter}) row->addWidget(w);
    window.resize(1100, 120);
    window.show();
    QCoreApplication::processEvents();

    options->toggleOptions();
    ASSERT_NE(options->popover(), nullptr);
    EXPECT_GT(darkShare(shot(*options->popover())), 0.6) << "\"Opções do teste\" stays light";
    QComboBox* duration = options->panel()->duration();
    duration->showPopup();
    QCoreApplication::processEvents();
    EXPECT_GT(darkShare(shot(*duration->view()->window())), 0.6) << "the duration list stays light";
    duration->hidePopup();
    options->popover()->close();

    struct Menu {
        const char* what;
        QMenu* menu;
        QWidget* anchor;
    };
    for (const Menu& entry :
         {Menu{"OriginMenu", origin->entries(), origin}, Menu{"ProbeSwitchMenu", switcher->entries(), switcher},
          Menu{"ProbeExportMenu", exporter->entries(), exporter}}) {
        entry.menu->popup(entry.anchor->mapToGlobal(QPoint(0, entry.anchor->height())));
        EXPECT_GT(darkShare(shot(*entry.menu)), 0.6) << entry.what << " stays light";
        entry.menu->hide();
    }

    auto* other = new AdvancedPopover(
        *m, {}, loopbackContext(), [] {}, switcher);
    other->present();
    EXPECT_GT(darkShare(shot(*other)), 0.6) << "\"Outro alvo\" stays light";
    other->close();

    // Turned light afterwards, the next opening is light.
    Theme::apply(window, Appearance::light);
    QCoreApplication::processEvents();
    options->toggleOptions();
    EXPECT_LT(darkShare(shot(*options->popover())), 0.3) << "\"Opções do teste\" stays dark";
    options->popover()->close();
    origin->entries()->popup(origin->mapToGlobal(QPoint(0, origin->height())));
    EXPECT_LT(darkShare(shot(*origin->entries())), 0.3) << "OriginMenu stays dark";
    origin->entries()->hide();
    delete other;
}

// Every pop-up of a card in a window dark from the start, in each state of
// "Outro alvo", pictured for a person to look at, and dark by its pixels.
TEST_F(TargetCardTest, ThePopUpsOfACardDarkFromTheStart) {
    fleet.start(one);
    fleet.start(two);
    auto m = model({one, two});
    discover(*m);
    ASSERT_EQ(m->probes().size(), 2U);
    m->selectProbe(m->probes().front());
    QWidget window;
    Theme::apply(window, Appearance::dark);
    auto* column = new QVBoxLayout(&window);
    const std::vector<HostSuggestion> devices{
        {IPv4Address(10, 0, 0, 30), "Servidor da sala", std::string("Linux"), {3000}},
        {IPv4Address(10, 0, 0, 7), "Sala & Cozinha", std::nullopt, {}}};
    auto* card = new ProbeTargetCard(*m, devices, loopbackContext(), {}, [] {});
    column->addWidget(card);
    column->addStretch(1);
    window.resize(1100, 240);
    window.show();
    QCoreApplication::processEvents();
    auto look = [&](QWidget& popup, const QString& name) {
        // A popover that grows with a new line is laid out again a turn later: picture it settled.
        if (auto* scroll = popup.findChild<QScrollArea*>())
            EXPECT_TRUE(wait([&] { return popup.height() >= scroll->widget()->sizeHint().height(); }, 5s))
                << name.toStdString() << " never grew to its content";
        const QImage picture = shot(popup);
        saveScreenshot(picture, openShots, name, Appearance::dark);
        EXPECT_GT(darkShare(picture), 0.6) << name.toStdString() << " is light";
    };

    for (auto [name, menu, anchor] : {std::tuple{QStringLiteral("switch-menu"), card->switchMenu()->entries(),
                                                 static_cast<QWidget*>(card->switchMenu())},
                                      std::tuple{QStringLiteral("origin-menu"), card->originMenu()->entries(),
                                                 static_cast<QWidget*>(card->originMenu())}}) {
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
        look(*menu, name);
        menu->hide();
    }
    card->options()->toggleOptions();
    QComboBox* duration = card->options()->panel()->duration();
    duration->showPopup();
    QCoreApplication::processEvents();
    look(*card->options()->popover(), "options");
    look(*duration->view()->window(), "options-list");
    duration->hidePopup();
    card->options()->popover()->close();
    card->identity()->toggleDetails();
    ASSERT_TRUE(card->identity()->popover());
    look(*card->identity()->popover(), "details");
    card->identity()->toggleDetails();

    m->setShowsAdvanced(true);
    auto* other = card->advanced();
    ASSERT_TRUE(other && other->isVisible());
    look(*other, "other-target");
    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.2");
    m->detectManualProbe(loopbackContext());
    ASSERT_TRUE(wait([&] { return m->manualDetectedProbe().has_value(); }));
    look(*other, "other-target-found");
    const auto info = m->manualDetectedProbe()->info;
    m->setDetection(LANServerDetection::checking(two));
    look(*other, "other-target-checking");
    m->setDetection(LANServerDetection::blocked(two, info, BlockedPort::tcp));
    look(*other, "other-target-firewall");
    m->setDetection(LANServerDetection::noProbe(two));
    look(*other, "other-target-nothing");
    m->setTargetMode(LANTargetMode::openSpeedTest, true);
    m->setAddressText("1.50");
    look(*other, "other-target-openspeedtest");
    m->setShowsAdvanced(false);
}

// The entries' symbols are drawn for the window's look: made in a light
// window, switched to dark, they are light; back in light, dark again.
TEST_F(TargetCardTest, MenuSymbolsFollowTheWindowBetweenLightAndDark) {
    auto m = model({});
    m->setTargetMode(LANTargetMode::manualProbe, true);  // "Usar os Probes da rede" with its symbol
    QWidget window;
    Theme::apply(window, Appearance::light);
    auto* row = new QHBoxLayout(&window);
    auto* origin = new OriginMenu(*m, std::nullopt, false);
    auto* switcher = new ProbeSwitchMenu(*m);
    row->addWidget(origin);
    row->addWidget(switcher);
    window.show();
    QCoreApplication::processEvents();
    auto symbols = [](QMenu* menu) {
        std::vector<QColor> inks;
        for (auto* a : menu->actions())
            if (!a->icon().isNull()) inks.push_back(iconInk(a->icon()));
        return inks;
    };
    for (auto a : {Appearance::dark, Appearance::light}) {
        Theme::apply(window, a);
        QCoreApplication::processEvents();
        for (auto [what, menu] :
             {std::pair{"OriginMenu", origin->entries()}, std::pair{"ProbeSwitchMenu", switcher->entries()}}) {
            const auto inks = symbols(menu);
            ASSERT_FALSE(inks.empty()) << what;
            for (const QColor& ink : inks) {
                if (a == Appearance::dark)
                    EXPECT_GT(ink.lightness(), 160) << what << " keeps a symbol in " << ink.name().toStdString();
                else
                    EXPECT_LT(ink.lightness(), 100) << what << " keeps a symbol in " << ink.name().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace kestrava::test
