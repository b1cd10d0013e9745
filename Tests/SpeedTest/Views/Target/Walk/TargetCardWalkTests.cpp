// The target card walked by keyboard alone on a real display: Tab in
// reading order with a painted focus ring, both popovers opened from the
// keyboard and closed with Escape, the focus back on their anchor.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Target/AdvancedPopover.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/ProbeTargetCard.hpp"
#include "SpeedTest/Views/Target/TargetCardFixture.hpp"
#include "SpeedTest/Views/Target/TestOptionsButton.hpp"
#include "SpeedTest/Views/Target/TestOptionsPanel.hpp"
#include "SpeedTest/Views/ViewShots.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::test {
namespace {

// The walk's own X server, started before the QApplication.
VirtualDisplay display;

const QString walkShots = QStringLiteral("SpeedTest/TargetWalk");

class TargetWalkTest : public TargetCardTest {
protected:
    void pump() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            main.drain();
        }
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    static void press(int k) {
        QWidget* at = focused();
        ASSERT_TRUE(at);
        QTest::keyClick(at, static_cast<Qt::Key>(k));
    }
    static bool tabTo(const QWidget* target, int limit = 60) {
        for (int i = 0; i < limit && focused() != target; ++i) press(Qt::Key_Tab);
        return focused() == target;
    }
    // The stops Tab visits inside `root`, from the current focus, one lap.
    std::vector<QWidget*> lap(QWidget& root, int limit = 40) {
        std::vector<QWidget*> seen;
        for (int i = 0; i < limit; ++i) {
            QWidget* at = focused();
            if (!at || (!seen.empty() && at == seen.front())) break;
            if (at != &root && root.isAncestorOf(at)) seen.push_back(at);
            press(Qt::Key_Tab);
            pump();
        }
        return seen;
    }
    static std::string describe(QWidget* w) {
        QString text = w->accessibleName();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        return w->metaObject()->className() + std::string(" \"") + text.toStdString() + "\" at " +
               std::to_string(w->mapToGlobal(QPoint(0, 0)).x()) + "," +
               std::to_string(w->mapToGlobal(QPoint(0, 0)).y()) + " " + std::to_string(w->width()) + "x" +
               std::to_string(w->height());
    }
    // Top to bottom, and left to right along a row.
    static void inReadingOrder(const std::vector<QWidget*>& stops, const std::string& where) {
        for (std::size_t i = 1; i < stops.size(); ++i) {
            const QRect a(stops[i - 1]->mapToGlobal(QPoint(0, 0)), stops[i - 1]->size());
            const QRect b(stops[i]->mapToGlobal(QPoint(0, 0)), stops[i]->size());
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            if (sameRow)
                EXPECT_GT(b.left(), a.left())
                    << where << ": stop " << i << " goes back along its row: " << describe(stops[i - 1]) << " then "
                    << describe(stops[i]);
            else
                EXPECT_GT(b.top(), a.top()) << where << ": stop " << i << " goes back up";
        }
    }
    // The focused control looks different from the same control unfocused.
    void ringPainted(QWidget* w, const std::string& where) {
        ASSERT_EQ(focused(), w) << where;
        pump();
        const QImage with = w->grab().toImage();
        w->clearFocus();
        pump();
        const QImage without = w->grab().toImage();
        EXPECT_NE(with, without) << where << ": no focus ring on " << w->metaObject()->className();
        w->setFocus(Qt::TabFocusReason);
        pump();
    }
};

TEST_F(TargetWalkTest, PopoversByKeyboardAtANarrowAndAWideWidth) {
    if (display.name().empty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    auto m = model({});
    QWidget window;
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    auto* card = new ProbeTargetCard(
        *m, {}, lan24(), {}, [] {}, nullptr, &window);
    column->addWidget(card);
    column->addStretch(1);
    window.resize(1200, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    pump();

    QPushButton* link = card->otherTargetLink();
    QPushButton* gear = card->options()->button();
    for (int width : {620, 1200}) {
        for (auto a : {Appearance::light, Appearance::dark}) {
            const std::string at = std::to_string(width) + (a == Appearance::light ? " light" : " dark");
            Theme::apply(window, a);
            window.resize(width, 500);
            pump();
            const QString size = QString::number(width);

            // The card's stops in reading order, each with its ring.
            link->setFocus(Qt::TabFocusReason);
            pump();
            const auto stops = lap(*card);
            ASSERT_GE(stops.size(), 3U) << at;
            EXPECT_EQ(stops.front(), link) << at;
            EXPECT_NE(std::find(stops.begin(), stops.end(), gear), stops.end()) << at;
            inReadingOrder(stops, "card " + at);
            ASSERT_TRUE(tabTo(link)) << at;
            ringPainted(link, "link " + at);
            saveScreenshot(window.grab().toImage(), walkShots, "card-focus-" + size, a);
            ASSERT_TRUE(tabTo(gear)) << at;
            ringPainted(gear, "options " + at);

            // "Outro alvo…": Space opens it, Tab walks it, Escape closes it.
            ASSERT_TRUE(tabTo(link)) << at;
            press(Qt::Key_Space);
            pump();
            ASSERT_TRUE(m->showsAdvanced()) << at;
            AdvancedPopover* other = card->advanced();
            ASSERT_TRUE(other);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(other, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return other->isAncestorOf(focused()) || focused() == other; }, 10000));
            EXPECT_LE(other->frameGeometry().bottom(), other->screen()->availableGeometry().bottom()) << at;
            press(Qt::Key_Tab);
            pump();
            const auto inside = lap(*other);
            ASSERT_GE(inside.size(), 4U) << at;
            inReadingOrder(inside, "other target " + at);
            EXPECT_NE(std::find(inside.begin(), inside.end(), other->section()->manualField()), inside.end()) << at;
            EXPECT_NE(std::find(inside.begin(), inside.end(), other->done()), inside.end()) << at;
            ASSERT_TRUE(tabTo(other->section()->manualField())) << at;
            ringPainted(other->section()->manualField(), "probe field " + at);
            // Tab enters the exclusive pair of mode headers at one of them.
            ASSERT_TRUE(tabTo(other->section()->modeHeader(LANTargetMode::manualProbe))) << at;
            ringPainted(other->section()->modeHeader(LANTargetMode::manualProbe), "mode header " + at);
            ASSERT_TRUE(tabTo(other->section()->entrySwitch())) << at;
            ringPainted(other->section()->entrySwitch(), "entry switch " + at);
            ASSERT_TRUE(tabTo(other->section()->manualField())) << at;
            saveScreenshot(other->grab().toImage(), walkShots, "other-target-focus-" + size, a);
            press(Qt::Key_Escape);
            pump();
            EXPECT_FALSE(other->isVisible()) << at;
            EXPECT_FALSE(m->showsAdvanced()) << at;
            EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == link; }, 10000)) << at;

            // The options: Space opens them on the first field, Escape closes.
            ASSERT_TRUE(tabTo(gear)) << at;
            press(Qt::Key_Space);
            pump();
            Popover* options = card->options()->popover();
            ASSERT_TRUE(options);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(options, 10000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == card->options()->panel()->duration(); }, 10000))
                << at;
            const auto fields = lap(*options);
            ASSERT_GE(fields.size(), 3U) << at;
            EXPECT_EQ(fields.front(), card->options()->panel()->duration()) << at;
            inReadingOrder(fields, "options " + at);
            ASSERT_TRUE(tabTo(card->options()->panel()->connections())) << at;
            ringPainted(card->options()->panel()->connections(), "connections " + at);
            saveScreenshot(options->grab().toImage(), walkShots, "options-focus-" + size, a);
            press(Qt::Key_Escape);
            pump();
            EXPECT_FALSE(options->isVisible()) << at;
            EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == gear; }, 10000)) << at;
        }
    }
}

}  // namespace
}  // namespace kestrava::test
