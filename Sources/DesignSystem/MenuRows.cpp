#include "DesignSystem/MenuRows.hpp"

#include "DesignSystem/ComboRowDelegate.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

namespace kestrava {
namespace {

constexpr int inset = ComboRowDelegate::inset;
constexpr int padding = ComboRowDelegate::padding;
constexpr int gap = ComboRowDelegate::symbolGap;
// Between a row's text and its shortcut.
constexpr int shortcutGap = 24;
constexpr int chevron = 10;

bool isHeading(const QStyleOptionMenuItem& item) {
    return item.menuItemType == QStyleOptionMenuItem::Separator && !item.text.isEmpty();
}

int symbolSize(const QStyle& style) { return style.pixelMetric(QStyle::PM_SmallIconSize); }

// Whether the row has a symbol's place: its own symbol, or a check mark.
bool hasSymbol(const QStyleOptionMenuItem& item) {
    return !item.icon.isNull() || item.checkType != QStyleOptionMenuItem::NotCheckable;
}

int textFlags(const QStyle& style, const QStyleOptionMenuItem& item) {
    const bool underline = style.styleHint(QStyle::SH_UnderlineShortcut, &item, nullptr);
    return Qt::AlignVCenter | Qt::TextSingleLine | (underline ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
}

}  // namespace

QFont MenuRows::headingFont() { return Typography::font(TextStyle::caption, QFont::DemiBold); }

QSize MenuRows::size(const QStyleOptionMenuItem& item, const QSize& text, const QStyle& style) {
    const int height = ComboRowDelegate::rowHeight(item.fontMetrics);
    if (isHeading(item)) {
        const int width = QFontMetrics(headingFont()).horizontalAdvance(item.text);
        return {width + 2 * (inset + padding), height};
    }
    if (item.menuItemType == QStyleOptionMenuItem::Separator) return {text.width(), 2 * inset + 1};
    int width = text.width() + 2 * (inset + padding);
    if (hasSymbol(item)) width += symbolSize(style) + gap;
    // The menu adds the widest shortcut itself.
    if (item.reservedShortcutWidth > 0) width += shortcutGap;
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) width += gap + chevron;
    return {width, std::max({height, text.height() + 12, symbolSize(style) + 8})};
}

void MenuRows::paint(QPainter& painter, const QStyleOptionMenuItem& item, const QStyle& style) {
    const QPalette& palette = item.palette;
    const QRect rect = item.rect;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHeading(item)) {
        painter.setFont(headingFont());
        painter.setPen(Theme::secondary(palette));
        const QRect text = rect.adjusted(inset + padding, 0, -(inset + padding), 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(painter.font()).elidedText(item.text, Qt::ElideRight, text.width()));
        painter.restore();
        return;
    }
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        painter.fillRect(QRect(rect.left() + inset, rect.center().y(), rect.width() - 2 * inset, 1),
                         Theme::separator(palette));
        painter.restore();
        return;
    }
    if (item.menuItemType == QStyleOptionMenuItem::EmptyArea || item.menuItemType == QStyleOptionMenuItem::Margin) {
        painter.restore();
        return;
    }

    const bool enabled = item.state & QStyle::State_Enabled;
    const bool chosen = enabled && (item.state & QStyle::State_Selected);
    QColor ink = enabled ? Theme::primary(palette) : Theme::disabledText(palette);
    if (chosen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accent(palette));
        const QRectF fill = QRectF(rect).adjusted(inset, 1, -inset, -1);
        painter.drawRoundedRect(fill, DS::Radius::small, DS::Radius::small);
        ink = palette.color(QPalette::HighlightedText);
    }
    QRect text = rect.adjusted(inset + padding, 0, -(inset + padding), 0);
    if (hasSymbol(item)) {
        const int size = symbolSize(style);
        const QRect box(text.left(), rect.top() + (rect.height() - size) / 2, size, size);
        if (!item.icon.isNull()) {
            const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            QPixmap symbol = item.icon.pixmap(QSize(size, size), ratio, enabled ? QIcon::Normal : QIcon::Disabled,
                                              item.checked ? QIcon::On : QIcon::Off);
            if (chosen) symbol = SymbolIcon::tinted(symbol, ink);
            painter.drawPixmap(box, symbol);
        } else if (item.checked) {
            SymbolIcon::paint(painter, box, "checkmark", ink, size);
        }
        text.setLeft(box.right() + 1 + gap);
    }
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        const QRectF mark(text.right() - chevron + 1, rect.center().y() - chevron / 2.0, chevron, chevron);
        SymbolIcon::paint(painter, mark, "chevron.right", chosen ? ink : Theme::secondary(palette), chevron);
        text.setRight(text.right() - chevron - gap);
    }
    QString label = item.text;
    const qsizetype tab = label.indexOf(QLatin1Char('\t'));
    painter.setFont(item.font);
    if (tab >= 0) {
        const QString shortcut = label.mid(tab + 1);
        label.truncate(tab);
        painter.setPen(chosen ? ink : (enabled ? Theme::secondary(palette) : Theme::disabledText(palette)));
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
        text.setRight(text.right() - QFontMetrics(item.font).horizontalAdvance(shortcut) - shortcutGap);
    }
    painter.setPen(ink);
    painter.drawText(text, Qt::AlignLeft | textFlags(style, item), label);
    painter.restore();
}

}  // namespace kestrava
