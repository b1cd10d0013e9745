// The rows of the pop-ups, rendered open: a combo list draws each item's
// symbol before its text, and a menu's rows and section headings have the
// same height and insets as a combo list's rows, in light, in dark and in a
// window switched to dark.
#include "DesignSystem/ComboRowDelegate.hpp"
#include "DesignSystem/MenuButton.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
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
            const QRect row(
                view->viewport()->mapTo(view->window(), view->visualRect(combo->model()->index(i, 0)).topLeft()),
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

namespace {

// A row's text as drawn: the extent of the pixels in `rect` that stand out from `fill`.
QRect inkExtent(const QImage& image, const QRect& rect, const QColor& fill, double tolerance = 60) {
    QRect extent;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (colorDistance(image.pixelColor(x, y), fill) > tolerance) extent |= QRect(x, y, 1, 1);
    return extent;
}

}  // namespace

// A menu's rows are a combo list's rows: as tall, their text as far from the
// pop-up's edge, the chosen one a rounded fill inset from the sides; a
// section heading is such a row too (its text at the rows' inset, centred in
// a row's height, whole, in the secondary tone), in light, dark and switched.
TEST(MenuLook, MenusTakeTheRowsOfComboLists) {
    for (const auto& appearance : appearanceCases) {
        QWidget window;
        Theme::apply(window, appearance.first);
        auto* column = new QVBoxLayout(&window);
        auto* button = new MenuButton;
        button->setText(QStringLiteral("Escolher"));
        auto* menu = new QMenu(button);
        const QIcon symbol(SymbolIcon::pixmap("desktopcomputer", Theme::primary(window.palette()), 16, 1));
        QAction* first = menu->addAction(symbol, QStringLiteral("Usar os Probes da rede"));
        menu->addSeparator();
        const QString heading = QStringLiteral("Outro Probe mede (este computador só acompanha)");
        QAction* section = menu->addSection(heading);
        QAction* entry = menu->addAction(symbol, QStringLiteral("vm — 10.61.0.2"));
        QAction* busy = menu->addAction(symbol, QStringLiteral("debian — ocupado"));
        busy->setEnabled(false);
        menu->addSeparator();
        QAction* plain = menu->addAction(QStringLiteral("Outro alvo…"));
        button->setMenu(menu);
        column->addWidget(button);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Todas as interfaces"), QStringLiteral("Ethernet (eth0)")});
        column->addWidget(combo);
        window.resize(420, 200);
        window.show();
        QCoreApplication::processEvents();
        if (appearance.shown != appearance.first) {
            Theme::apply(window, appearance.shown);
            QCoreApplication::processEvents();
            // As the screens do: their symbols are drawn again for the new look.
            const QIcon redrawn(SymbolIcon::pixmap("desktopcomputer", Theme::primary(window.palette()), 16, 1));
            for (QAction* a : {first, entry, busy}) a->setIcon(redrawn);
        }
        const std::string where = appearance.name;

        // The combo list's second row (not the chosen one): its height and text inset.
        const QImage list = grabList(*combo);
        QAbstractItemView* view = combo->view();
        const QRect comboRow(
            view->viewport()->mapTo(view->window(), view->visualRect(combo->model()->index(1, 0)).topLeft()),
            view->visualRect(combo->model()->index(1, 0)).size());
        const QColor listFill = Theme::windowBackground(view->palette());
        const int comboInset = inkExtent(list, comboRow.adjusted(0, 2, 0, -2), listFill).left();
        combo->hidePopup();
        ASSERT_GT(comboInset, 0) << where;

        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QCoreApplication::processEvents();
        menu->setActiveAction(entry);
        QCoreApplication::processEvents();
        const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        saveScreenshot(
            shot, QStringLiteral("DesignSystem"),
            appearance.first == appearance.shown ? QStringLiteral("menu-rows") : QStringLiteral("menu-rows-switched"),
            appearance.shown);
        const QPalette& palette = menu->palette();
        EXPECT_EQ(Theme::appearance(palette), appearance.shown) << where;
        const QColor fill = Theme::windowBackground(palette);

        for (QAction* row : {first, entry, busy, plain})
            EXPECT_EQ(menu->actionGeometry(row).height(), comboRow.height())
                << row->text().toStdString() << ", " << where << ": a menu row as tall as a combo list's";

        // The heading: a row like the others, its text where theirs is.
        const QRect header = menu->actionGeometry(section);
        EXPECT_EQ(header.height(), comboRow.height()) << where;
        EXPECT_GE(header.top(), menu->actionGeometry(first).bottom() + 1) << where;
        const QRect headerInk = inkExtent(shot, header, fill);
        ASSERT_TRUE(headerInk.isValid()) << where << ": no heading drawn";
        EXPECT_NEAR(headerInk.left(), comboInset, 1) << where << ": the heading's inset from the left edge";
        EXPECT_LE(std::abs((headerInk.top() + headerInk.bottom()) - (header.top() + header.bottom())), 3)
            << where << ": the heading is centred in its row";
        EXPECT_LE(headerInk.right(), shot.width() - 1 - (comboInset - 1)) << where << ": the heading is whole";
        // Caption semibold, as the panel's section labels; not elided.
        const QFontMetrics headingMetrics(Typography::font(TextStyle::caption, QFont::DemiBold));
        EXPECT_GE(headerInk.width(), headingMetrics.horizontalAdvance(heading) - 4) << where;
        const QImage sharp = renderSharp(*menu);
        const TextInk ink = textInk(sharp, QRect(header.topLeft() * 2, header.size() * 2));
        EXPECT_GE(ink.contrast, 4.5) << where << ": the heading reads";
        EXPECT_LT(ink.contrast, textInk(sharp, QRect(menu->actionGeometry(plain).topLeft() * 2,
                                                     menu->actionGeometry(plain).size() * 2))
                                    .contrast)
            << where << ": the heading is quieter than the rows";

        // A row without a symbol keeps its text at the rows' inset; one with
        // a symbol starts with the symbol there.
        const QRect plainRow = menu->actionGeometry(plain);
        EXPECT_NEAR(inkExtent(shot, plainRow.adjusted(0, 2, 0, -2), fill).left(), comboInset, 1) << where;
        const QRect firstRow = menu->actionGeometry(first);
        EXPECT_NEAR(inkExtent(shot, firstRow.adjusted(0, 2, 0, -2), fill).left(), comboInset, 2) << where;

        // The chosen row: the selection fill, inset from the sides, its text on it.
        const QRect chosen = menu->actionGeometry(entry);
        const QColor selection = Theme::accent(palette);
        const int middle = chosen.center().y();
        EXPECT_LT(colorDistance(shot.pixelColor(chosen.right() - ComboRowDelegate::inset - 8, middle), selection), 60)
            << where << ": the chosen row is filled with the selection colour";
        EXPECT_GT(colorDistance(shot.pixelColor(chosen.left() + 1, middle), selection), 60) << where << ": no inset";
        EXPECT_GT(colorDistance(shot.pixelColor(shot.width() - 3, middle), selection), 60) << where << ": no inset";
        menu->hide();
    }
}
