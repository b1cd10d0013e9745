#pragma once
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace kestrava {

// Text with digits of equal width. Inter's default figures are proportional and
// Qt 6.4 has no font-feature switch ("tnum"), so each digit is drawn centred in
// a cell as wide as the font's widest digit.
struct TabularText {
    TabularText() = delete;

    static double digitCell(const QFont& font);
    static double width(const QString& text, const QFont& font);
    // Draws with the left end of the baseline at `origin`.
    static void draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font);
};

}  // namespace kestrava
