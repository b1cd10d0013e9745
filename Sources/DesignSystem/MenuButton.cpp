#include "DesignSystem/MenuButton.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kestrava {

MenuButton::MenuButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MenuButton::setSymbol(std::string name) {
    symbol_ = std::move(name);
    updateGeometry();
    update();
}

QSize MenuButton::sizeHint() const {
    const QFontMetricsF m(font());
    double w = padding + m.horizontalAdvance(text()) + gap + chevronSize + padding;
    if (!symbol_.empty()) w += symbolSize + gap;
    const double h = std::max(26.0, m.height() + 10);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

QSize MenuButton::minimumSizeHint() const { return sizeHint(); }

void MenuButton::paintEvent(QPaintEvent*) {
    const QPalette& pal = palette();
    const QColor base = Theme::primary(pal);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = DS::Radius::small;
    const double fill = !isEnabled() ? 0.04 : isDown() ? 0.18 : underMouse() ? 0.11 : 0.06;
    p.setPen(QPen(Theme::withOpacity(base, 0.22), 1));
    p.setBrush(Theme::withOpacity(base, fill));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::focusRing(pal), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    // Disabled, the text and chevron take the tone of other disabled texts
    // (3:1); a faded `base` fell to 1.2:1.
    const QColor muted = Theme::disabledText(pal);
    const QColor ink = isEnabled() ? base : muted;
    const QColor mark = isEnabled() ? Theme::secondary(pal) : muted;
    const QFontMetricsF m(font());
    double x = padding;
    const double mid = height() / 2.0;
    if (!symbol_.empty()) {
        SymbolIcon::paint(p, QRectF(x, mid - symbolSize / 2.0, symbolSize, symbolSize), symbol_, ink, symbolSize);
        x += symbolSize + gap;
    }
    // The text gives way to the chevron when the button is narrower than it asks.
    const double room = width() - x - gap - chevronSize - padding;
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, std::max(0.0, room), height()), Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(text(), Qt::ElideRight, std::max(0.0, room)));
    SymbolIcon::paint(p, QRectF(width() - padding - chevronSize, mid - chevronSize / 2.0, chevronSize, chevronSize),
                      "chevron.down", mark, chevronSize);
}

}  // namespace kestrava
