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
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const double advance = m.horizontalAdvance(c);
        if (!c.isDigit()) {
            at.push_back(x);
            x += advance;
            continue;
        }
        const bool separatorAfter = i + 1 < text.size() && !text[i + 1].isDigit() && !text[i + 1].isSpace();
        const bool separatorBefore = i > 0 && !text[i - 1].isDigit() && !text[i - 1].isSpace();
        double offset = (cell - advance) / 2;
        if (separatorAfter && !separatorBefore)
            offset = cell - advance;
        else if (separatorBefore && !separatorAfter)
            offset = 0;
        at.push_back(x + offset);
        x += cell;
    }
    return at;
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    painter.setFont(font);
    const std::vector<double> at = positions(text, font);
    // Runs of non-digits are drawn whole, so that their kerning stays.
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i + 1;
        if (!text[i].isDigit())
            while (end < text.size() && !text[end].isDigit()) ++end;
        painter.drawText(QPointF(origin.x() + at[static_cast<std::size_t>(i)], origin.y()), text.mid(i, end - i));
        i = end;
    }
}

}  // namespace kestrava
