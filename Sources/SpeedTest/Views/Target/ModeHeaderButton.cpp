#include "SpeedTest/Views/Target/ModeHeaderButton.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

namespace {
constexpr int mark = 16, gap = 8, iconGap = 6, padV = 2;
}  // namespace

ModeHeaderButton::ModeHeaderButton(const QString& title, std::string symbol, QWidget* parent)
    : QPushButton(title, parent), symbol_(std::move(symbol)) {
    setCheckable(true);
    setFlat(true);
    setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

std::string ModeHeaderButton::radioSymbol() const { return isChecked() ? "largecircle.fill.circle" : "circle"; }

QColor ModeHeaderButton::radioColor() const {
    return isChecked() ? Theme::mark(FeatureCatalog::tint(Feature::lan)) : Theme::secondary(palette());
}

QSize ModeHeaderButton::sizeHint() const {
    const QFontMetrics m(font());
    const int w = mark + gap + mark + iconGap + m.horizontalAdvance(text()) + 4;
    return {w, std::max(mark, m.height()) + 2 * padV};
}

void ModeHeaderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = isEnabled() ? Theme::primary(palette()) : Theme::tertiary(palette());
    const double y = (height() - mark) / 2.0;
    SymbolIcon::paint(p, QRectF(0, y, mark, mark), radioSymbol(), isEnabled() ? radioColor() : ink, mark);
    SymbolIcon::paint(p, QRectF(mark + gap, y, mark, mark), symbol_, ink, mark);
    p.setFont(font());
    p.setPen(ink);
    const QRect textRect(mark + gap + mark + iconGap, 0, width() - (mark + gap + mark + iconGap), height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent(palette()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

}  // namespace kestrava
