#pragma once
#include <QSize>

class QFont;
class QPainter;
class QStyle;
class QStyleOptionMenuItem;

namespace kestrava {

// A menu's rows drawn as a combo list's (ComboRowDelegate): as tall, their
// symbol and text as far from the pop-up's edge, the chosen one a rounded
// selection fill; a section heading is such a row, in the secondary tone;
// a separator is a hairline as wide as the rows' fills. Colours come from
// the option's palette, the menu's own when painting.
struct MenuRows {
    MenuRows() = delete;

    // The room between the menu's edge and its rows, on every side, with the
    // one-pixel edge: what a combo list leaves around its rows.
    static constexpr int panelWidth = 1;
    static constexpr int margin = 3;

    static QFont headingFont();
    // A row's size, from the text size the menu measured.
    static QSize size(const QStyleOptionMenuItem& item, const QSize& text, const QStyle& style);
    static void paint(QPainter& painter, const QStyleOptionMenuItem& item, const QStyle& style);
};

}  // namespace kestrava
