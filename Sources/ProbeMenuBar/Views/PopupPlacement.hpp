#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kestrava {

// Where the tray popup goes: against the tray icon, on the side away from the
// screen edge the icon sits on (below an icon at the top, above one at the
// bottom, beside one on a side panel), wholly inside the screen that holds
// the icon. The edge that faces the icon depends only on the icon, so placing
// again after every resize keeps that edge still while the popup grows or
// shrinks on its far side.
struct PopupPlacement {
    PopupPlacement() = delete;
    static constexpr int gap = 4;

    enum class Side { below, above, right, left };

    // screen: the whole screen holding the icon; area: its part free of panels.
    static Side side(const QRect& icon, const QRect& screen);
    static QPoint topLeft(const QRect& icon, const QRect& screen, const QRect& area, const QSize& size);
};

}  // namespace kestrava
