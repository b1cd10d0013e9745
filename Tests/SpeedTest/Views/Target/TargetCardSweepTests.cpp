// The target card at the four widths, light, dark and switched to dark: with
// no probe (the setup block), with two probes (both menus), with a typed
// probe address; and the other-target popover's own layout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeFacts.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Target/ProbeSwitchMenu.hpp"

#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "Support/Qt/OffscreenRender.hpp"
#include "Support/Qt/ScreenSweep.hpp"

namespace kestrava::test {
namespace {

class TargetCardSweep : public TargetCardTest {
protected:
    std::function<QWidget*(QWidget*)> card(LANSpeedModel& m, NetworkContext context) {
        return [&m, context](QWidget* parent) {
            return new ProbeTargetCard(
                m, {}, context, [](ProbePackage) {}, [] {}, nullptr, parent);
        };
    }
};

TEST_F(TargetCardSweep, NoProbeTwoProbesAndATypedAddress) {
    auto m = model({one, two});
    discover(*m);
    ASSERT_TRUE(m->hasDiscovered());
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-no-probe"), card(*m, loopbackContext()));

    fleet.start(one);
    fleet.start(two);
    m->probePort = fleet.port();
    discover(*m);
    ASSERT_EQ(m->probes().size(), 2U);
    m->selectProbe(m->probes().front());
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-two-probes"),
                card(*m, loopbackContext()));

    m->setTargetMode(LANTargetMode::manualProbe, true);
    m->setManualProbeText("127.0.0.2");
    m->detectManualProbe(loopbackContext());
    ASSERT_TRUE(wait([&] { return m->manualDetectedProbe().has_value(); }));
    sweepScreen(QStringLiteral("SpeedTest/Target/sweep"), QStringLiteral("card-typed-probe"),
                card(*m, loopbackContext()));
}

// Two probes of one name: at every width the identity line keeps room for a
// line of facts, and every line names the chosen probe's address, so the card
// says which one is chosen (at 720 the controls had taken that room).
TEST_F(TargetCardSweep, TwoProbesOfOneNameSayWhichOneIsChosenAtEveryWidth) {
    fleet.start(one);
    fleet.start(two);
    auto m = model({one, two});
    discover(*m);
    ASSERT_EQ(m->probes().size(), 2U);
    ASSERT_EQ(m->probes()[0].displayName(), m->probes()[1].displayName()) << "both probes run on this computer";
    for (const auto& chosen : std::vector<DiscoveredProbe>(m->probes())) {
        m->selectProbe(chosen);
        ASSERT_TRUE(m->probeDetails().contains(chosen.address)) << "the probe described itself";
        SweepOptions options;
        options.prepare = [address = QString::fromStdString(chosen.address.description())](QWidget& screen) {
            auto* card = qobject_cast<ProbeTargetCard*>(&screen);
            if (!card) card = screen.findChild<ProbeTargetCard*>();
            ASSERT_TRUE(card);
            const ProbeFacts* facts = card->identity()->facts();
            ASSERT_TRUE(facts);
            EXPECT_TRUE(facts->shownText().contains(address))
                << screen.width() << " px, " << card->lineCount() << " lines: \"" << facts->shownText().toStdString()
                << "\"";
            EXPECT_TRUE(facts->isVisibleTo(&screen));
        };
        sweepScreen(QStringLiteral("SpeedTest/Target/sweep"),
                    QStringLiteral("card-one-name-") + QString::number(chosen.address.octets()[3]),
                    card(*m, loopbackContext()), options);
    }

    // At 720, the menus and the details open from the card in each look: the
    // switch menu names both by address, the details the chosen one.
    for (const char* look : {"light", "dark", "switched"}) {
        const bool dark = std::string_view(look) != "light";
        QWidget window;
        Theme::apply(window, std::string_view(look) == "dark" ? Appearance::dark : Appearance::light);
        auto* column = new QVBoxLayout(&window);
        auto* shown = new ProbeTargetCard(*m, {}, loopbackContext(), {}, [] {});
        column->addWidget(shown);
        column->addStretch(1);
        window.resize(720, 200);
        window.show();
        QCoreApplication::processEvents();
        if (std::string_view(look) == "switched") Theme::apply(window, Appearance::dark);
        QCoreApplication::processEvents();
        const QString prefix = QStringLiteral("card-one-name-720-") + QString::fromUtf8(look) + QStringLiteral("-");
        auto picture = [&](QWidget& popup, const QString& name) {
            QCoreApplication::processEvents();
            const QImage image = popup.grab().toImage();
            saveScreenshot(image, QStringLiteral("SpeedTest/Target/open"), prefix + name,
                           dark ? Appearance::dark : Appearance::light);
            if (dark)
                EXPECT_GT(darkShare(image), 0.6) << name.toStdString() << " " << look;
            else
                EXPECT_LT(darkShare(image), 0.4) << name.toStdString() << " " << look;
        };
        saveScreenshot(window.grab().toImage(), QStringLiteral("SpeedTest/Target/open"), prefix + "card",
                       dark ? Appearance::dark : Appearance::light);
        QMenu* menu = shown->switchMenu()->entries();
        menu->popup(shown->switchMenu()->mapToGlobal(QPoint(0, shown->switchMenu()->height())));
        QStringList entries;
        for (const auto* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty()) entries << a->text();
        EXPECT_TRUE(entries.join('|').contains(QStringLiteral("127.0.0.1")) &&
                    entries.join('|').contains(QStringLiteral("127.0.0.2")))
            << entries.join('|').toStdString();
        picture(*menu, QStringLiteral("switch-menu"));
        menu->hide();
        QMenu* origins = shown->originMenu()->entries();
        origins->popup(shown->originMenu()->mapToGlobal(QPoint(0, shown->originMenu()->height())));
        picture(*origins, QStringLiteral("origin-menu"));
        origins->hide();
        shown->identity()->toggleDetails();
        ASSERT_TRUE(shown->identity()->popover());
        picture(*shown->identity()->popover(), QStringLiteral("details"));
        shown->identity()->toggleDetails();
    }
}

TEST_F(TargetCardSweep, ThePopoverLaysOutWithoutFaults) {
    storeJSON(LANSpeedModel::recentTargetsKey,
              nlohmann::json::array({{{"host", "127.0.0.2"}, {"port", 47474}, {"https", false}, {"isProbe", true}},
                                     {{"host", "10.0.0.3"}, {"port", 3001}, {"https", true}, {"name", "NAS"}}}));
    auto m = model({});
    const std::vector<HostSuggestion> devices{
        {IPv4Address(10, 0, 0, 30), "Servidor da sala", std::string("Linux"), {3000}},
        {IPv4Address(10, 0, 0, 7), "Notebook", std::string("macOS"), {}}};
    for (auto a : {Appearance::light, Appearance::dark}) {
        AdvancedPopover popover(
            *m, devices, lan24(), [] {}, nullptr);
        Theme::apply(popover, a);
        popover.fitToScreen();
        popover.show();
        QCoreApplication::processEvents();
        for (const auto& fault : layoutFaults(popover)) ADD_FAILURE() << fault.toStdString();
    }
}

}  // namespace
}  // namespace kestrava::test
