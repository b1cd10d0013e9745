// The tray popup against its icon: the edge facing the icon stays where it
// is whatever the popup's height, and the popup stays on the icon's screen.
#include "ProbeMenuBar/Views/PopupPlacement.hpp"

#include <gtest/gtest.h>

namespace kestrava::testing {
namespace {

using Side = PopupPlacement::Side;

struct Case {
    const char* name;
    QRect icon, screen, area;
    Side side;
};

TEST(PopupPlacement, TheEdgeFacingTheIconStaysWhileTheHeightChanges) {
    const QRect screen(0, 0, 1280, 900);
    const QRect second(1280, 0, 1920, 1080);
    const Case cases[] = {
        {"top panel", QRect(1200, 2, 22, 22), screen, QRect(0, 28, 1280, 872), Side::below},
        {"bottom panel", QRect(1200, 874, 22, 22), screen, QRect(0, 0, 1280, 870), Side::above},
        {"bottom, no struts", QRect(1200, 874, 22, 22), screen, screen, Side::above},
        {"left panel", QRect(2, 400, 22, 22), screen, QRect(28, 0, 1252, 900), Side::right},
        {"right panel", QRect(1256, 400, 22, 22), screen, QRect(0, 0, 1250, 900), Side::left},
        {"second screen, bottom", QRect(3100, 1050, 22, 22), second, QRect(1280, 0, 1920, 1046), Side::above},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupPlacement::side(c.icon, c.screen), c.side);
        QRect first;
        for (int height : {220, 380, 560}) {
            const QSize size(380, height);
            const QRect popup(PopupPlacement::topLeft(c.icon, c.screen, c.area, size), size);
            EXPECT_TRUE(c.area.contains(popup)) << "off its screen's free area at height " << height;
            EXPECT_FALSE(popup.intersects(c.icon)) << "covers its icon at height " << height;
            if (first.isNull()) {
                first = popup;
                continue;
            }
            switch (c.side) {
            case Side::below: EXPECT_EQ(popup.top(), first.top()); break;
            case Side::above: EXPECT_EQ(popup.bottom(), first.bottom()); break;
            case Side::right: EXPECT_EQ(popup.left(), first.left()); break;
            case Side::left: EXPECT_EQ(popup.right(), first.right()); break;
            }
        }
    }
}

TEST(PopupPlacement, APopupTallerThanTheScreenKeepsItsTopVisible) {
    const QRect screen(0, 0, 1280, 600);
    const QSize size(380, 900);
    const QPoint at = PopupPlacement::topLeft(QRect(1200, 574, 22, 22), screen, screen, size);
    EXPECT_EQ(at.y(), PopupPlacement::gap);
    EXPECT_LE(at.x() + size.width(), 1280 - PopupPlacement::gap);
}

}  // namespace
}  // namespace kestrava::testing
