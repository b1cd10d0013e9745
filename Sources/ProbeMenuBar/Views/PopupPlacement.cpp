#include "ProbeMenuBar/Views/PopupPlacement.hpp"

#include <algorithm>

namespace kestrava {

PopupPlacement::Side PopupPlacement::side(const QRect& icon, const QRect& screen) {
    const QPoint c = icon.center();
    const int top = c.y() - screen.top(), bottom = screen.bottom() - c.y();
    const int left = c.x() - screen.left(), right = screen.right() - c.x();
    const int nearest = std::min({top, bottom, left, right});
    // Panels along the top or bottom are the common case: they win a tie.
    if (nearest == top) return Side::below;
    if (nearest == bottom) return Side::above;
    if (nearest == left) return Side::right;
    return Side::left;
}

QPoint PopupPlacement::topLeft(const QRect& icon, const QRect& screen, const QRect& area, const QSize& size) {
    int x = 0, y = 0;
    switch (side(icon, screen)) {
    case Side::below:
        x = icon.center().x() - size.width() / 2;
        y = icon.bottom() + 1 + gap;
        break;
    case Side::above:
        x = icon.center().x() - size.width() / 2;
        y = icon.top() - gap - size.height();
        break;
    case Side::right:
        x = icon.right() + 1 + gap;
        y = icon.top();
        break;
    case Side::left:
        x = icon.left() - gap - size.width();
        y = icon.top();
        break;
    }
    // Inside the free part of the screen; a popup taller or wider than it
    // keeps its top-left corner visible.
    x = std::max(area.left() + gap, std::min(x, area.right() + 1 - gap - size.width()));
    y = std::max(area.top() + gap, std::min(y, area.bottom() + 1 - gap - size.height()));
    return {x, y};
}

}  // namespace kestrava
