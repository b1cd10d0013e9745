// The probe pieces above the LAN result cards, walked by keyboard alone on a
// real display: Tab through the sections, the origin and export menus and the
// details popover opened from the keyboard and closed with Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "SpeedTest/Views/KeyboardWalk.hpp"
#include "SpeedTest/Views/LANResults/CardFixtures.hpp"
#include "SpeedTest/Views/LANResults/LANResultSections.hpp"
#include "SpeedTest/Views/Probe/OriginMenu.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"
#include "SpeedTest/Views/Probe/ProbeViewsTest.hpp"
#include "SpeedTest/Views/Probe/TargetIdentity.hpp"
#include "SpeedTest/Views/Speed/BufferbloatCard.hpp"
#include "SpeedTest/Views/Speed/ViewSupport.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/LayoutSettle.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
const QString shots = QStringLiteral("SpeedTest/ProbeWalk");

// The walk's own X server, started before the QApplication.
VirtualDisplay display;

class ProbeWalkTest : public ProbeViewsTest {
protected:
    static void key(int k) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        QTest::keyClick(at, static_cast<Qt::Key>(k));
    }
    // Tabs on until `target` has the focus; false after a full lap without it.
    static bool tabTo(const QWidget* target, int limit = 80) {
        for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) key(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
    // Opens the button's menu with Space; the menu runs its own loop, so the
    // check and the Escape come from a timer inside it.
    void openMenuByKeyboard(QToolButton* button, const QString& shot, QWidget& window, Appearance a) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == button->menu(), 10000);
            seen = true;
            QMenu* menu = button->menu();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu, 10000));
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
            // The window and its open menu, as the screen shows them.
            const QRect area = QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).united(menu->geometry());
            saveScreenshot(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
                           shots, shot, a);
            QTest::keyClick(button->menu(), Qt::Key_Escape);
        });
        QTest::keyClick(button, Qt::Key_Space);
        pump();
        EXPECT_TRUE(seen) << shot.toStdString();
        EXPECT_FALSE(button->menu()->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), button) << shot.toStdString();
    }
};

TEST_F(ProbeWalkTest, TabMenusAndPopoverAtTwoWidths) {
    if (display.name().empty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    auto m = discovered(false);
    ASSERT_TRUE(m->selectedProbe());

    QScrollArea window;
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* identity = new TargetIdentity(*m, loopbackContext(), nullptr, page);
    auto* origin = new OriginMenu(*m, one, false, page);
    auto* setup = new ProbeSetupPanel([](ProbePackage) {}, page);
    auto* sections = new LANResultSections(probeRecord(), std::nullopt, false, page);
    column->addWidget(identity);
    column->addWidget(origin, 0, Qt::AlignLeft);
    column->addWidget(setup);
    column->addWidget(sections);
    window.setWidget(page);
    window.resize(1400, 1000);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    pump();

    QPushButton* name = identity->nameButton();
    ASSERT_TRUE(name);
    ProbeExportMenu* exportMenu = setup->exportMenu();
    ASSERT_TRUE(exportMenu);

    for (int width : {480, 1400}) {
        for (auto a : {Appearance::light, Appearance::dark}) {
            Theme::apply(window, a);
            window.resize(width, 1000);
            pump();
            const QString size = QString::number(width);
            page->setFocus(Qt::OtherFocusReason);

            // Tab reaches every stop of the sections in order.
            ASSERT_TRUE(tabTo(name)) << width;
            ASSERT_TRUE(tabTo(origin)) << width;
            ASSERT_TRUE(tabTo(exportMenu)) << width;
            saveScreenshot(window.grab().toImage(), shots, "walk-" + size, a);

            // The details popover opens with Space and closes with Escape; the
            // focus is back on the name button.
            ASSERT_TRUE(tabTo(name)) << width;
            key(Qt::Key_Space);
            pump();
            ASSERT_TRUE(identity->showsDetails()) << width;
            Popover* popover = identity->popover();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == popover; }, 10000));
            saveScreenshot(popover->grab().toImage(), shots, "popover-" + size, a);
            QTest::keyClick(popover, Qt::Key_Escape);
            pump();
            EXPECT_FALSE(identity->showsDetails()) << width;
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == name; }, 10000)) << width;

            ASSERT_TRUE(tabTo(origin)) << width;
            openMenuByKeyboard(origin, "origin-menu-" + size, window, a);
            ASSERT_TRUE(tabTo(exportMenu)) << width;
            openMenuByKeyboard(exportMenu, "export-menu-" + size, window, a);

            // Nothing wider than the window; the probe pieces' and the
            // bufferbloat card's texts neither overlap nor are cut off.
            EXPECT_TRUE(settleLayout(window)) << width;
            EXPECT_LE(page->width(), window.viewport()->width()) << width;
            QWidget* bufferbloat = nullptr;
            for (auto* w : sections->findChildren<QWidget*>())
                if (dynamic_cast<BufferbloatCard*>(w)) bufferbloat = w;
            ASSERT_TRUE(bufferbloat);
            for (QWidget* root : {static_cast<QWidget*>(identity), static_cast<QWidget*>(setup), bufferbloat})
                walk::textsFit(*root, width);
        }
    }
}

}  // namespace
}  // namespace kestrava::test
