#include "DesignSystem/TabularText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace kestrava {

double TabularText::digitCell(const QFont& font) {
    QFontMetricsF m(font);
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, m.horizontalAdvance(QChar(c)));
    return cell;
}

double TabularText::width(const QString& text, const QFont& font) {
    QFontMetricsF m(font);
    double cell = digitCell(font), w = 0;
    for (QChar c : text) w += c.isDigit() ? cell : m.horizontalAdvance(c);
    return w;
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    QFontMetricsF m(font);
    double cell = digitCell(font);
    painter.setFont(font);
    double x = origin.x();
    QString run;
    auto flush = [&] {
        if (run.isEmpty()) return;
        painter.drawText(QPointF(x, origin.y()), run);
        x += m.horizontalAdvance(run);
        run.clear();
    };
    for (QChar c : text) {
        if (c.isDigit()) {
            flush();
            double adv = m.horizontalAdvance(c);
            painter.drawText(QPointF(x + (cell - adv) / 2, origin.y()), QString(c));
            x += cell;
        } else {
            run += c;
        }
    }
    flush();
}

}  // namespace kestrava
