#include "DesignSystem/ComboRowDelegate.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace kestrava {

QSize ComboRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    const int text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    return {text + 2 * (inset + padding), metrics.height() + 12};
}

void ComboRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPalette& palette = option.widget ? option.widget->palette() : option.palette;
    const bool chosen = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(inset, 1, -inset, -1);
    QColor ink = enabled ? Theme::primary(palette) : Theme::tertiary(palette);
    if (chosen && enabled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::accent(palette));
        painter->drawRoundedRect(row, DS::Radius::small, DS::Radius::small);
        ink = palette.color(QPalette::HighlightedText);
    }
    painter->setFont(option.font);
    painter->setPen(ink);
    const QRect text = option.rect.adjusted(inset + padding, 0, -(inset + padding), 0);
    const QString shown =
        QFontMetrics(option.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

}  // namespace kestrava
