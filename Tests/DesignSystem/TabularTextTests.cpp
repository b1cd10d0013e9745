// Equal-width digits: the digits take cells of one width, the separators and
// units their own, and a digit next to a separator leans against it.
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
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

TEST(TabularText, FiguresRenderedInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget sheet;
        auto* row = new QHBoxLayout(&sheet);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(24);
        for (const char* text : {"47,8", "11,1", "941,2", "1.234", "9,40 Gbps"}) {
            auto* label = new TextLabel(QString::fromUtf8(text), &sheet);
            label->setLabelFont(Typography::system(34, QFont::DemiBold));
            label->setTabularDigits(true);
            row->addWidget(label);
        }
        render(sheet, "TabularDigits", appearance);
    }
}
