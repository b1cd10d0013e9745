// Equal-width digits: the digits take cells of one width, the separators and
// units their own, a number next to a separator leans against it, and the
// digits of one number keep the font's own spacing.
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

TEST(TabularText, DigitsTakeCellsSeparatorsTheirOwnWidth) {
    const QFont font = Typography::system(40, QFont::DemiBold);
    const QFontMetricsF m(font);
    const double cell = TabularText::digitCell(font);
    ASSERT_GT(cell, m.horizontalAdvance(QChar('1'))) << "the font has equal digits already: nothing to check";
    EXPECT_DOUBLE_EQ(TabularText::width(QStringLiteral("47,8"), font), 3 * cell + m.horizontalAdvance(QChar(',')));
    EXPECT_DOUBLE_EQ(TabularText::width(QStringLiteral("11,1"), font),
                     TabularText::width(QStringLiteral("88,8"), font));

    struct Case {
        const char* text;
        int digit;      // a digit next to the separator
        int separator;  // the separator
    };
    const Case cases[] = {{"47,8", 1, 2}, {"1.234", 0, 1}, {"71%", 1, 2}, {"−7", 1, 0}, {"9,41", 2, 1}};
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto at = TabularText::positions(text, font);
        ASSERT_EQ(at.size(), static_cast<std::size_t>(text.size()));
        const double digitAdvance = m.horizontalAdvance(text[c.digit]);
        if (c.digit < c.separator)  // the digit ends where the separator begins
            EXPECT_NEAR(at[c.digit] + digitAdvance, at[c.separator], 1e-9) << c.text;
        else  // the digit begins where the separator ends
            EXPECT_NEAR(at[c.separator] + m.horizontalAdvance(text[c.separator]), at[c.digit], 1e-9) << c.text;
    }
    // A digit between digits, or alone, sits in the middle of its cell.
    const auto lone = TabularText::positions(QStringLiteral("1 Mbps"), font);
    EXPECT_NEAR(lone[0], (cell - m.horizontalAdvance(QChar('1'))) / 2, 1e-9);
}

TEST(TabularText, NoGapAfterANarrowOne) {
    const QFont font = Typography::system(40, QFont::DemiBold);
    const QFontMetricsF m(font);
    // Between the digits of one number the step is the font's own: no wider
    // after a "1" than after any other digit.
    for (const char* text : {"61%", "301,5", "11,1", "CPU 61%", "1.234", "941 Mbps"}) {
        const QString t = QString::fromUtf8(text);
        const auto at = TabularText::positions(t, font);
        for (qsizetype i = 0; i + 1 < t.size(); ++i)
            if (t[i].isDigit() && t[i + 1].isDigit())
                EXPECT_NEAR(at[i + 1] - at[i], m.horizontalAdvance(t[i]), 1e-9) << text << " at " << i;
    }
    // The ink too: between the glyphs around a "1" no more room than the
    // font itself leaves when it sets the pair.
    auto gap = [&](const QString& pair) {
        const auto at = TabularText::positions(pair, font);
        const QRectF left = m.boundingRect(pair[0]).translated(at[0], 0);
        const QRectF right = m.boundingRect(pair[1]).translated(at[1], 0);
        return right.left() - left.right();
    };
    auto natural = [&](const QString& pair) {
        return m.horizontalAdvance(pair[0]) - m.boundingRect(pair[0]).right() + m.boundingRect(pair[1]).left();
    };
    for (const char* pair : {"61", "16", "11", "01", "68"})
        EXPECT_LE(gap(QString::fromUtf8(pair)), natural(QString::fromUtf8(pair)) + 0.5) << pair;
    // The surrounding text still stands still: "11" is as wide as "88".
    EXPECT_DOUBLE_EQ(TabularText::width(QStringLiteral("CPU 11%"), font),
                     TabularText::width(QStringLiteral("CPU 88%"), font));
}

TEST(TabularText, FiguresRenderedInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget sheet;
        auto* row = new QHBoxLayout(&sheet);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(24);
        for (const char* text : {"47,8", "11,1", "941,2", "1.234", "9,40 Gbps", "CPU 61%", "301,5"}) {
            auto* label = new TextLabel(QString::fromUtf8(text), &sheet);
            label->setLabelFont(Typography::system(34, QFont::DemiBold));
            label->setTabularDigits(true);
            row->addWidget(label);
        }
        render(sheet, "TabularDigits", appearance);
    }
}
