// The rows of the pop-ups, rendered open: a combo list draws each item's
// symbol before its text, and a menu's rows and section headings have the
// same height and insets as a combo list's rows, in light, in dark and in a
// window switched to dark.
#include "DesignSystem/ComboRowDelegate.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "RenderSupport.hpp"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kestrava;
using namespace kestrava::test;

namespace {

constexpr int symbolSize = 14;

// Pixels of `rect` within `tolerance` of `color`.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& color, double tolerance = 40) {
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) ++count;
    return count;
}

// The leftmost column of `rect` holding a pixel that stands out from `fill`.
int firstInk(const QImage& image, const QRect& rect, const QColor& fill, double tolerance = 60) {
    const QRect inside = rect.intersected(image.rect());
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (colorDistance(image.pixelColor(x, y), fill) > tolerance) return x;
    return -1;
}

QImage grabList(QComboBox& combo) {
    combo.showPopup();
    QCoreApplication::processEvents();
    return combo.view()->window()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// Every combo list draws an item's symbol, where its closed face shows it:
// in the symbol's own colour on a plain row, in the row's text colour on
// the chosen one; the text follows the symbol, and a row with no symbol
// keeps its text at the padding.
TEST(ComboRowDelegate, TheOpenListDrawsEachItemsSymbol) {
    for (const auto& appearance : appearanceCases) {
        QWidget window;
        Theme::apply(window, appearance.first);
        auto* column = new QVBoxLayout(&window);
        auto* combo = new QComboBox;
        combo->setIconSize(QSize(symbolSize, symbolSize));
        column->addWidget(combo);
        window.resize(320, 120);
        window.show();
        QCoreApplication::processEvents();
        if (appearance.shown != appearance.first) {
            Theme::apply(window, appearance.shown);
            QCoreApplication::processEvents();
        }
        // A hue that is neither text nor fill in either appearance.
        const QColor hue = Theme::mark(DS::Metric::signal);
        const QIcon wifi(SymbolIcon::pixmap("wifi", hue, symbolSize, 1));
        const QIcon cable(SymbolIcon::pixmap("cable.connector.horizontal", hue, symbolSize, 1));
        combo->addItem(QStringLiteral("Todas as interfaces"));
        combo->addItem(wifi, QStringLiteral("Wi-Fi (wlan0)"));
        combo->addItem(cable, QStringLiteral("Ethernet (eth0)"));
        combo->setCurrentIndex(1);

        const QImage list = grabList(*combo);
        saveScreenshot(list, QStringLiteral("DesignSystem"),
                       appearance.first == appearance.shown ? QStringLiteral("combo-list-symbols")
                                                            : QStringLiteral("combo-list-symbols-switched"),
                       appearance.shown);
        QAbstractItemView* view = combo->view();
        const QPalette& palette = view->palette();
        const QColor page = Theme::windowBackground(palette);
        EXPECT_EQ(Theme::appearance(palette), appearance.shown) << appearance.name;
        const QColor chosenInk = palette.color(QPalette::HighlightedText);
        for (int i = 0; i < combo->count(); ++i) {
            const QRect row(view->viewport()->mapTo(view->window(), view->visualRect(combo->model()->index(i, 0))
                                                                        .topLeft()),
                            view->visualRect(combo->model()->index(i, 0)).size());
            const int left = row.left() + ComboRowDelegate::inset + ComboRowDelegate::padding;
            const QRect symbol(left, row.center().y() - symbolSize / 2, symbolSize, symbolSize);
            const std::string what = combo->itemText(i).toStdString() + ", " + appearance.name;
            const bool chosen = i == combo->currentIndex();
            const QColor fill = chosen ? Theme::accent(palette) : page;
            if (i == 0) {
                EXPECT_EQ(pixelsNear(list, symbol, hue), 0) << what;
                EXPECT_LE(firstInk(list, row.adjusted(0, 2, 0, -2), fill), left + 1)
                    << what << ": the text at the padding";
                continue;
            }
            const int ink = pixelsNear(list, symbol, chosen ? chosenInk : hue);
            EXPECT_GE(ink, 8) << what << ": the symbol is missing from the open list";
            if (chosen) EXPECT_EQ(pixelsNear(list, symbol, hue, 20), 0) << what << ": the symbol in its own hue";
            // The text starts after the symbol and its gap, not over it.
            const QRect textArea(symbol.right() + 1, row.top() + 2, row.right() - symbol.right() - 1, row.height() - 4);
            const int textStart = firstInk(list, textArea, fill);
            EXPECT_GE(textStart, symbol.right() + ComboRowDelegate::symbolGap - 1) << what;
            EXPECT_LE(textStart, symbol.right() + ComboRowDelegate::symbolGap + 3) << what;
        }
        EXPECT_GE(combo->view()->sizeHintForColumn(0),
                  combo->fontMetrics().horizontalAdvance(QStringLiteral("Ethernet (eth0)")) + symbolSize +
                      ComboRowDelegate::symbolGap + 2 * (ComboRowDelegate::inset + ComboRowDelegate::padding))
            << "a row asks for its symbol's room";
        combo->hidePopup();
    }
}
