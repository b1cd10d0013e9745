#pragma once
#include <QFont>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

namespace kestrava {

// Text with digits of equal width. Inter's default figures are proportional and
// Qt 6.4 has no font-feature switch ("tnum"), so each run of digits takes as
// many cells as it has digits, each as wide as the font's widest digit, and
// everything else (the decimal comma, the unit) its natural width. Inside its
// cells a run keeps the font's own spacing, so that "61%" reads as one number;
// it sits centred, except next to a separator, where it leans against it:
// "47,8", not "47 ,8". Text that is not a changing figure needs none of this.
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
