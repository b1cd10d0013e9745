// The editions page walked by keyboard alone on a real display, at a narrow
// and a wide size, light and dark: Tab reaches the switch, the update button
// and every save button, and Space works each of them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "DesignSystem/ToggleSwitch.hpp"
#include "SpeedTest/Views/Editions/EditionsFixture.hpp"
#include "SpeedTest/Views/KeyboardWalk.hpp"
#include "Support/Qt/LayoutSettle.hpp"
#include "Support/Qt/VirtualDisplay.hpp"

namespace kestrava::test {
namespace {

using namespace std::chrono_literals;
const QString shots = QStringLiteral("SpeedTest/EditionsWalk");

// The walk's own X server, started before the QApplication.
VirtualDisplay display;

using walk::key;
using walk::tabTo;
using walk::textsFit;

TEST_F(EditionsTest, KeyboardWalkAtTwoWidths) {
    if (display.name().empty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "no Xvfb display (Debian package xvfb) to walk the screen on";
    startPeers({edition, real, versionless});
    std::vector<ProbePackage> saved;
    auto& page = makeView({{ProbePackage::windows, 12'345'678},
                           {ProbePackage::linux, 9'876'543},
                           {ProbePackage::mac, 48'200'000},
                           {ProbePackage::android, 31'000'000}},
                          [&](ProbePackage p) { saved.push_back(p); });
    QWidget& window = host->window();
    window.resize(1400, 1000);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    ASSERT_TRUE(waitUntil([&] { return page.rows().size() == 3 && lan->probeDetails().count(real); }));

    bool pushed = false;
    for (int width : {480, 1400}) {
        for (auto a : {Appearance::light, Appearance::dark}) {
            Theme::apply(window, a);
            window.resize(width, 1000);
            waitUntil([] { return true; });
            const QString size = QString::number(width);
            page.setFocus(Qt::OtherFocusReason);

            // The switch turns with Space and shows what the centre stored.
            ToggleSwitch* toggle = page.autoUpdateSwitch();
            ASSERT_TRUE(tabTo(toggle)) << width;
            const bool before = updates->autoUpdate();
            key(Qt::Key_Space);
            EXPECT_NE(updates->autoUpdate(), before) << width;
            EXPECT_EQ(toggle->isChecked(), updates->autoUpdate()) << width;
            waitUntil([] { return true; });  // badges rebuilt by the centre are shown
            saveScreenshot(window.grab().toImage(), shots, "walk-" + size, a);

            // The old edition's button, once: the push then runs on its own.
            if (!pushed) {
                QPushButton* update = page.row(edition)->updateButton;
                ASSERT_TRUE(tabTo(update)) << width;
                key(Qt::Key_Space);
                pushed = true;
                EXPECT_FALSE(update->isVisible()) << "gone while the push runs";
            }
            // Every save button in grid order answers Space once.
            saved.clear();
            for (const auto& [package, button] : page.saveButtons()) {
                ASSERT_TRUE(tabTo(button)) << width;
                key(Qt::Key_Space);
            }
            ASSERT_EQ(saved.size(), 4u) << width;
            EXPECT_EQ(saved.front(), ProbePackage::windows);
            EXPECT_EQ(saved.back(), ProbePackage::android);
            waitUntil([] { return true; });
            // The centre's last news may still have its relayout queued.
            EXPECT_TRUE(settleLayout(window)) << width;
            saveScreenshot(window.grab().toImage(), shots, "saved-" + size, a);
            EXPECT_EQ(page.columns(), width < ProbeDownloadsView::twoColumnWidth ? 1 : 2) << width;

            // Nothing wider than the window, no text over another or cut off.
            EXPECT_LE(page.widget()->width(), page.viewport()->width()) << width;
            textsFit(page, width);
        }
    }
    EXPECT_TRUE(waitUntil([&] {
        const auto s = updates->status(page.row(edition)->probe);
        return s && s->is<ProbeUpdateCenter::Status::Updated>();
    }));
}

}  // namespace
}  // namespace kestrava::test
