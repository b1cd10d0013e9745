#include "SpeedTest/Views/History/HistoryCellDelegate.hpp"

#include <QAbstractItemView>
#include <QPainter>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

namespace {

QColor inkOf(const QModelIndex& index, const QPalette& palette) {
    using Tone = HistoryCellDelegate::Tone;
    const auto tone = static_cast<Tone>(index.data(HistoryCellDelegate::toneRole).toInt());
    switch (tone) {
    case Tone::secondary: return Theme::secondary(palette);
    case Tone::download: return Theme::text(DS::Metric::download, palette);
    case Tone::upload: return Theme::text(DS::Metric::upload, palette);
    case Tone::quality: {
        const QVariant colour = index.data(Qt::ForegroundRole);
        return colour.canConvert<QColor>() ? Theme::readable(colour.value<QColor>(), palette) : Theme::primary(palette);
    }
    case Tone::primary: break;
    }
    return Theme::primary(palette);
}

}  // namespace

HistoryCellDelegate::HistoryCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int HistoryCellDelegate::contentWidth(const QModelIndex& index, const QFont& font) {
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool tabular = index.data(tabularRole).toBool();
    double width = tabular ? TabularText::width(text, font) : QFontMetricsF(font).horizontalAdvance(text);
    if (!index.data(symbolRole).toString().isEmpty()) width += symbolSize + symbolGap;
    return static_cast<int>(std::ceil(width)) + 2 * padding;
}

QSize HistoryCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFont font =
        index.data(Qt::FontRole).canConvert<QFont>() ? index.data(Qt::FontRole).value<QFont>() : option.font;
    return {contentWidth(index, font), QFontMetrics(font).height() + 12};
}

void HistoryCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPalette& palette = option.widget ? option.widget->palette() : option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // A selected row is drawn in the palette's selection pair, the focused
    // table's or the unfocused one's: a figure's own colour on the selection
    // fill would not read.
    const bool focused = option.state.testFlag(QStyle::State_Active) && (!option.widget || option.widget->hasFocus());
    const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    if (selected) {
        painter->fillRect(cell, palette.color(group, QPalette::Highlight));
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillRect(cell, DS::insetFill(palette));
    }

    const QFont font =
        index.data(Qt::FontRole).canConvert<QFont>() ? index.data(Qt::FontRole).value<QFont>() : option.font;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString symbol = index.data(symbolRole).toString();
    const bool tabular = index.data(tabularRole).toBool();
    const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const QColor ink = selected ? palette.color(group, QPalette::HighlightedText) : inkOf(index, palette);

    QRect area = cell.adjusted(padding, 0, -padding, 0);
    if (!symbol.isEmpty()) {
        const QRectF box(area.left(), cell.center().y() - symbolSize / 2.0 + 0.5, symbolSize, symbolSize);
        SymbolIcon::paint(*painter, box, symbol.toStdString(), selected ? ink : Theme::secondary(palette), symbolSize);
        area.setLeft(area.left() + symbolSize + symbolGap);
    }
    painter->setFont(font);
    painter->setPen(ink);
    const QFontMetricsF metrics(font);
    const double natural = tabular ? TabularText::width(text, font) : metrics.horizontalAdvance(text);
    if (natural <= area.width() + 0.5) {
        const double x = align.testFlag(Qt::AlignRight) ? area.right() + 1 - natural : area.left();
        const double baseline = cell.top() + (cell.height() - metrics.height()) / 2.0 + metrics.ascent();
        if (tabular)
            TabularText::draw(*painter, QPointF(x, baseline), text, font);
        else
            painter->drawText(QPointF(x, baseline), text);
    } else {
        const QString shown = metrics.elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter), shown);
    }
    painter->restore();
}

}  // namespace kestrava
