#include "DesignSystem/DisclosureToggle.hpp"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <cmath>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

namespace {

constexpr int padding = 3;
constexpr int gap = 5;

}  // namespace

DisclosureToggle::DisclosureToggle(const QString& text, std::string symbol, const QFont& font, TextLabel::Tone tone,
                                   QWidget* parent)
    : QToolButton(parent), symbol_(std::move(symbol)), tone_(tone) {
    setText(text);
    setFont(font);
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
}

QColor DisclosureToggle::effectiveColor() const {
    const QPalette& p = palette();
    switch (tone_) {
    case TextLabel::Tone::secondary: return Theme::secondary(p);
    case TextLabel::Tone::tertiary: return Theme::tertiary(p);
    case TextLabel::Tone::primary: break;
    }
    return Theme::primary(p);
}

QRectF DisclosureToggle::symbolRect() const {
    const double glyph = fontInfo().pixelSize();
    const double chevron = std::round(glyph * 0.9);
    // Without a symbol the title follows the chevron.
    return {padding + chevron + gap, (height() - glyph) / 2.0, symbol_.empty() ? -gap : glyph, glyph};
}

QSize DisclosureToggle::sizeHint() const {
    const QFontMetrics fm(font());
    const int glyph = fm.height();
    const int chevron = static_cast<int>(std::round(fontInfo().pixelSize() * 0.9));
    const int symbol = symbol_.empty() ? 0 : fontInfo().pixelSize() + gap;
    return {padding * 2 + chevron + gap + symbol + fm.horizontalAdvance(text()), glyph + padding * 2};
}

void DisclosureToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = effectiveColor();
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(colour, 0.08));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    if (!isEnabled()) p.setOpacity(0.5);
    const double glyph = fontInfo().pixelSize();
    const double chevron = std::round(glyph * 0.9);
    const QRectF chevronRect(padding, (height() - chevron) / 2.0, chevron, chevron);
    p.save();
    if (isChecked()) {
        // Open: the same chevron turned down.
        p.translate(chevronRect.center());
        p.rotate(90);
        p.translate(-chevronRect.center());
    }
    SymbolIcon::paint(p, chevronRect, "chevron.right", colour, chevron);
    p.restore();
    const QRectF symbol = symbolRect();
    if (!symbol_.empty()) SymbolIcon::paint(p, symbol, symbol_, colour, glyph);
    p.setFont(font());
    p.setPen(colour);
    const QRectF textRect(symbol.right() + gap, 0, width() - symbol.right() - gap, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The ring shows for focus that came from the keyboard, as the style does.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange))
        ButtonStyle::paintFocusRing(p, QRectF(rect()), 4, palette());
}

}  // namespace kestrava
