#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "DesignSystem/CopyButton.hpp"
#include "SpeedTest/Views/LAN/HelpDisclosure.hpp"
#include "SpeedTest/Views/LAN/LANScreenFixture.hpp"
#include "SpeedTest/Views/LAN/Logic/ServerSetupText.hpp"
#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"
#include "SpeedTest/Views/Speed/SpeedStartButton.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "Support/FreePort.hpp"
#include "Support/Qt/TabWalk.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::testing {
namespace {

test::VirtualDisplay display;

using LANScreenWalk = LANScreenLoopbackTest;

TEST_F(LANScreenWalk, KeyboardOnlyFromTheStartButtonToTheCopiedCommandAtNarrowAndWideSizes) {
    if (display.name().empty() || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    model->setTargetMode(LANTargetMode::openSpeedTest, true);
    model->setUsesFullAddress(true, std::nullopt);
    model->setAddressText("127.0.0.1");
    model->setPortText(std::to_string(freePort()));
    open({600, 1000});
    Theme::apply(*screen, Appearance::dark);
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get(), 10000));

    // The help section opens by keyboard.
    auto* help = screen->serverHelp();
    ASSERT_TRUE(help->isVisible());
    ASSERT_TRUE(test::tabTo(*screen, help->toggle(), 60)) << "Tab never reached the help section";
    QTest::keyClick(help->toggle(), Qt::Key_Space);
    EXPECT_TRUE(help->isExpanded());
    QTest::keyClick(help->toggle(), Qt::Key_Space);
    EXPECT_FALSE(help->isExpanded());

    // Ctrl+R from the start button runs the test against the closed port.
    auto* start = screen->targetCard()->startButton();
    ASSERT_TRUE(test::tabTo(*screen, start, 60)) << "Tab never reached the start button";
    QTest::keyClick(start, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(spin([&] { return model->problem() && !model->isRunning(); }, 30s));
    ASSERT_TRUE(spin([&] { return screen->serverProblemCard() != nullptr; }, 5s));
    auto* card = screen->serverProblemCard();
    ASSERT_TRUE(card->setupHelp());

    // On to the copy button: Space copies the command exactly.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(test::tabTo(*screen, card->setupHelp()->copyButton(), 60)) << "Tab never reached the copy button";
    QTest::keyClick(card->setupHelp()->copyButton(), Qt::Key_Space);
    EXPECT_TRUE(spin([] { return QApplication::clipboard()->text() == ServerSetupText::dockerCommand; }, 5s))
        << QApplication::clipboard()->text().toStdString();
    // Round the page again to the retry: Space runs the test once more.
    ASSERT_TRUE(test::tabTo(*screen, card->notice()->actionButton(), 80)) << "Tab never reached the retry";
    QTest::keyClick(card->notice()->actionButton(), Qt::Key_Space);
    ASSERT_TRUE(spin([&] { return !model->isRunning() && screen->serverProblemCard(); }, 30s));

    for (const int width : {600, 1100}) {
        screen->resize(width, 1000);
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        for (const Appearance a : {Appearance::dark, Appearance::light}) {
            Theme::apply(*screen, a);
            QApplication::processEvents();
            test::saveScreenshot(screen->grab().toImage(), "SpeedTest/LAN", QString("walk-%1").arg(width), a);
        }
        // Nothing wider than the window: the page never scrolls sideways.
        EXPECT_LE(screen->column()->width(), screen->viewport()->width()) << width;
        // The card's parts stand one below the other.
        const auto* c = screen->serverProblemCard();
        ASSERT_TRUE(c);
        const QRect notice(c->notice()->mapTo(screen.get(), QPoint()), c->notice()->size());
        const QRect helpBox(c->setupHelp()->mapTo(screen.get(), QPoint()), c->setupHelp()->size());
        EXPECT_FALSE(notice.intersects(helpBox)) << width;
        EXPECT_LE(c->setupHelp()->command()->width() + c->setupHelp()->copyButton()->width(), c->setupHelp()->width())
            << width;
    }
}

}  // namespace
}  // namespace kestrava::testing
