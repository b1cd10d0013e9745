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

std::vector<double> TabularText::positions(const QString& text, const QFont& font) {
    QFontMetricsF m(font);
    const double cell = digitCell(font);
    std::vector<double> at;
    at.reserve(static_cast<std::size_t>(text.size()));
    double x = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isDigit()) {
            at.push_back(x);
            x += m.horizontalAdvance(text[i]);
            ++i;
            continue;
        }
        // A run of digits keeps its natural spacing, so that "61" reads as one
        // number, inside a box of one cell per digit, so that what follows
        // stands still while the figures change.
        qsizetype end = i;
        double natural = 0;
        while (end < text.size() && text[end].isDigit()) natural += m.horizontalAdvance(text[end++]);
        const double box = cell * static_cast<double>(end - i);
        const bool separatorAfter = end < text.size() && !text[end].isSpace();
        const bool separatorBefore = i > 0 && !text[i - 1].isSpace();
        double offset = (box - natural) / 2;
        if (separatorAfter && !separatorBefore)
            offset = box - natural;
        else if (separatorBefore && !separatorAfter)
            offset = 0;
        double pen = x + offset;
        for (; i < end; ++i) {
            at.push_back(pen);
            pen += m.horizontalAdvance(text[i]);
        }
        x += box;
    }
    return at;
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    painter.setFont(font);
    const std::vector<double> at = positions(text, font);
    // Runs of digits and runs of the rest are drawn whole, so that their kerning stays.
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i + 1;
        while (end < text.size() && text[end].isDigit() == text[i].isDigit()) ++end;
        painter.drawText(QPointF(origin.x() + at[static_cast<std::size_t>(i)], origin.y()), text.mid(i, end - i));
        i = end;
    }
}

}  // namespace kestrava
