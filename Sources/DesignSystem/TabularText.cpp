#include "DesignSystem/TabularText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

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
        if (text[i].isSpace()) {
            at.push_back(x);
            x += m.horizontalAdvance(text[i]);
            ++i;
            continue;
        }
        // A word ("0,111%", "(10", "52.000)") keeps the width its digits'
        // cells give it, so that what follows stands still while the figures
        // change; the room the narrow digits leave is spread evenly after each
        // of its characters, never gathered into one gap before, inside or
        // after it.
        qsizetype end = i;
        double natural = 0, tabular = 0;
        for (; end < text.size() && !text[end].isSpace(); ++end) {
            const double advance = m.horizontalAdvance(text[end]);
            natural += advance;
            tabular += text[end].isDigit() ? cell : advance;
        }
        const double share = (tabular - natural) / static_cast<double>(end - i);
        for (; i < end; ++i) {
            at.push_back(x);
            x += m.horizontalAdvance(text[i]) + share;
        }
    }
    return at;
}

void TabularText::draw(QPainter& painter, QPointF origin, const QString& text, const QFont& font) {
    painter.setFont(font);
    const std::vector<double> at = positions(text, font);
    const QFontMetricsF m(font);
    // Runs set at the font's own spacing are drawn whole, so that their
    // kerning stays; a spread word is drawn a character at a time.
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i + 1;
        double pen = at[static_cast<std::size_t>(i)] + m.horizontalAdvance(text[i]);
        while (end < text.size() && std::abs(at[static_cast<std::size_t>(end)] - pen) < 1e-6) {
            pen += m.horizontalAdvance(text[end]);
            ++end;
        }
        painter.drawText(QPointF(origin.x() + at[static_cast<std::size_t>(i)], origin.y()), text.mid(i, end - i));
        i = end;
    }
}

}  // namespace kestrava
