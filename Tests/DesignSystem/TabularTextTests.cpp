// Equal-width digits: the digits take cells of one width, the separators and
// units their own, and the room the narrow digits leave is spread over their
// word instead of opening a gap.
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "RenderSupport.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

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
}

// No gap opens before, inside or after a number: the room narrow digits leave
// is spread evenly over the characters of their word, so every step in a
// word is the font's own plus one equal share; the first character starts
// at 0; spaces keep their width; and the text after a figure stands still
// when its digits change.
TEST(TabularText, NoGapsAroundNumbers) {
    struct Case {
        const char* text;
        const char* same;  // the same text with other digits: the later words stand still
    };
    const Case cases[] = {{"0,111%", "9,888%"},   {"0,111 %", "8,480 %"}, {"(10 de 52.000)", "(88 de 52.000)"},
                          {"111", "888"},         {"1 Mbps", "8 Mbps"},   {"CPU 11%", "CPU 88%"},
                          {"47,8 ms", "11,1 ms"}, {"−7", "−1"},           {"1.234 pacotes", "9.999 pacotes"}};
    for (int size : {11, 13, 28, 40}) {
        const QFont font = Typography::system(size, QFont::DemiBold);
        const QFontMetricsF m(font);
        const double cell = TabularText::digitCell(font);
        for (const Case& c : cases) {
            const QString t = QString::fromUtf8(c.text);
            const auto at = TabularText::positions(t, font);
            ASSERT_EQ(at.size(), static_cast<std::size_t>(t.size()));
            EXPECT_DOUBLE_EQ(at[0], 0) << c.text << ": a leading gap";
            // Within a word every step carries the same extra; a space none.
            qsizetype w = 0;
            while (w < t.size()) {
                if (t[w].isSpace()) {
                    if (w + 1 < t.size())
                        EXPECT_NEAR(at[w + 1] - at[w], m.horizontalAdvance(t[w]), 1e-9) << c.text << " " << size;
                    ++w;
                    continue;
                }
                qsizetype end = w;
                while (end < t.size() && !t[end].isSpace()) ++end;
                std::vector<double> extra;
                for (qsizetype i = w; i + 1 < end; ++i) extra.push_back(at[i + 1] - at[i] - m.horizontalAdvance(t[i]));
                for (double e : extra) {
                    EXPECT_NEAR(e, extra.front(), 1e-9) << c.text << " " << size << ": an uneven gap";
                    // Never more than half a cell between two characters.
                    EXPECT_LT(e, cell / 2) << c.text << " " << size;
                }
                w = end;
            }
            // The figure's width is its cells': what follows stands still.
            const QString other = QString::fromUtf8(c.same);
            ASSERT_EQ(other.size(), t.size());
            const auto moved = TabularText::positions(other, font);
            EXPECT_NEAR(TabularText::width(t, font), TabularText::width(other, font), 1e-9) << c.text;
            for (qsizetype i = 0; i < t.size(); ++i)
                if (t[i].isSpace()) EXPECT_NEAR(at[i], moved[i], 1e-9) << c.text << " vs " << c.same << " at " << i;
        }
    }
}

// Figures drawn in equal-width digits, in both appearances: numbers of the
// same shape take the same width whatever their digits, and every figure
// reads in the primary tone on the page.
TEST(TabularText, FiguresRenderedInBothAppearances) {
    for (auto appearance : {Appearance::light, Appearance::dark}) {
        QWidget sheet;
        auto* row = new QHBoxLayout(&sheet);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(24);
        std::vector<TextLabel*> labels;
        for (const char* text : {"47,8", "11,1", "941,2", "1.234", "9,40 Gbps", "CPU 61%", "301,5"}) {
            auto* label = new TextLabel(QString::fromUtf8(text), &sheet);
            label->setLabelFont(Typography::system(34, QFont::DemiBold));
            label->setTabularDigits(true);
            row->addWidget(label);
            labels.push_back(label);
        }
        const QImage image = render(sheet, "TabularDigits", appearance);
        EXPECT_EQ(labels[0]->sizeHint().width(), labels[1]->sizeHint().width()) << "47,8 and 11,1";
        EXPECT_EQ(labels[2]->sizeHint().width(), labels[6]->sizeHint().width()) << "941,2 and 301,5";
        for (TextLabel* label : labels) {
            const QRect r(label->mapTo(&sheet, QPoint(0, 0)), label->size());
            EXPECT_TRUE(containsColor(
                image, r, over(Theme::primary(sheet.palette()), Theme::windowBackground(sheet.palette())), 40))
                << label->text().toStdString() << " is not drawn in the primary tone";
            EXPECT_GE(textInk(image, r).contrast, 4.5) << label->text().toStdString();
            EXPECT_FALSE(label->isTruncated(label->width())) << label->text().toStdString();
        }
    }
}
