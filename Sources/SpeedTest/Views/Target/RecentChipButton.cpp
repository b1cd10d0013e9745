#include "SpeedTest/Views/Target/RecentChipButton.hpp"

#include <QFontMetrics>
#include <QPainter>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

namespace {
constexpr int padH = 10, padV = 4, gap = 4;
int symbolSize() { return static_cast<int>(Typography::pointSize(TextStyle::caption2)) + 1; }
}  // namespace

RecentChipButton::RecentChipButton(std::optional<std::string> symbol, bool tinted, QWidget* parent)
    : QPushButton(parent), symbol_(std::move(symbol)), tinted_(tinted) {
    setFlat(true);
    setFont(Typography::font(TextStyle::callout));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// An address in a chip is read, not compared while it changes: Inter's own figures.
QFont RecentChipButton::textFont() const { return font(); }

QColor RecentChipButton::symbolColor() const {
    return tinted_ ? Theme::mark(FeatureCatalog::tint(Feature::lan)) : Theme::primary(palette());
}

QSize RecentChipButton::sizeHint() const {
    const QFontMetrics m(textFont());
    int w = padH + m.horizontalAdvance(text()) + padH + 2;
    if (symbol_) w += symbolSize() + gap;
    return {w, m.height() + 2 * padV};
}

void RecentChipButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    QColor fill = DS::insetFill(palette());
    // Pressed or under the pointer, a shade stronger.
    if (isDown() || underMouse()) fill.setAlphaF(std::min(1.0, fill.alphaF() * 2.2));
    p.setBrush(fill);
    p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    const QColor ink = isEnabled() ? Theme::primary(palette()) : Theme::tertiary(palette());
    int x = padH;
    if (symbol_) {
        const int s = symbolSize();
        SymbolIcon::paint(p, QRectF(x, (height() - s) / 2.0, s, s), *symbol_, isEnabled() ? symbolColor() : ink, s);
        x += s + gap;
    }
    p.setFont(textFont());
    p.setPen(ink);
    p.drawText(QRect(x, 0, width() - x - padH + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        p.setPen(QPen(Theme::accent(palette()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), (height() - 2) / 2.0, (height() - 2) / 2.0);
    }
}

}  // namespace kestrava
