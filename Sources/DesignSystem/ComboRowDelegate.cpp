#include "DesignSystem/ComboRowDelegate.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace kestrava {

namespace {

QIcon iconOf(const QModelIndex& index) {
    const QVariant value = index.data(Qt::DecorationRole);
    if (value.canConvert<QIcon>()) return value.value<QIcon>();
    if (value.canConvert<QPixmap>()) return QIcon(value.value<QPixmap>());
    return {};
}

}  // namespace

int ComboRowDelegate::rowHeight(const QFontMetrics& metrics) { return metrics.height() + 12; }

QSize ComboRowDelegate::symbolSize(const QStyleOptionViewItem& option) const {
    if (const auto* combo = qobject_cast<const QComboBox*>(parent())) return combo->iconSize();
    return option.decorationSize.isValid() ? option.decorationSize : QSize(16, 16);
}

QSize ComboRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics metrics(option.font);
    int width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * (inset + padding);
    int height = rowHeight(metrics);
    if (!iconOf(index).isNull()) {
        const QSize symbol = symbolSize(option);
        width += symbol.width() + symbolGap;
        height = std::max(height, symbol.height() + 8);
    }
    return {width, height};
}

void ComboRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QPalette& palette = option.widget ? option.widget->palette() : option.palette;
    const bool chosen = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
    const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(inset, 1, -inset, -1);
    QColor ink = enabled ? Theme::primary(palette) : Theme::tertiary(palette);
    const bool filled = chosen && enabled;
    if (filled) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::accent(palette));
        painter->drawRoundedRect(row, DS::Radius::small, DS::Radius::small);
        ink = palette.color(QPalette::HighlightedText);
    }
    QRect text = option.rect.adjusted(inset + padding, 0, -(inset + padding), 0);
    const QIcon icon = iconOf(index);
    if (!icon.isNull()) {
        const QSize size = symbolSize(option);
        const QRect box(text.left(), option.rect.top() + (option.rect.height() - size.height()) / 2, size.width(),
                        size.height());
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap symbol = icon.pixmap(size, ratio, enabled ? QIcon::Normal : QIcon::Disabled);
        if (filled) symbol = SymbolIcon::tinted(symbol, ink);
        painter->drawPixmap(box, symbol);
        text.setLeft(box.right() + 1 + symbolGap);
    }
    painter->setFont(option.font);
    painter->setPen(ink);
    const QString shown =
        QFontMetrics(option.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

}  // namespace kestrava
