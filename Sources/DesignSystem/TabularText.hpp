#pragma once
#include <QFont>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

namespace kestrava {

// Text with digits of equal width. Inter's default figures are proportional and
// Qt 6.4 has no font-feature switch ("tnum"), so each digit counts as wide as
// the font's widest digit and everything else (the decimal comma, the unit) its
// natural width. The room that narrow digits leave is spread evenly over the
// characters of their word, so no gap opens before, inside or after a number:
// "0,111%" and "(10 de 52.000)" read as set, and the text after a figure stands
// still while it changes. Text that is not a changing figure needs none of this.
struct TabularText {
    TabularText() = delete;

    static double digitCell(const QFont& font);
    static double width(const QString& text, const QFont& font);
    // Where each character of the text is drawn, from the left end.
    static std::vector<double> positions(const QString& text, const QFont& font);
    // Draws with the left end of the baseline at `origin`.
    static void draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font);
};

}  // namespace kestrava
