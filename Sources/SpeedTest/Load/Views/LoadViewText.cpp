#include "SpeedTest/Load/Views/LoadViewText.hpp"

#include <QEvent>
#include <QRegularExpression>

#include "DesignSystem/Theme.hpp"

namespace kestrava {

LoadViewText::LoadViewText(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent, Tone tone)
    : QLabel(text, parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFont(Typography::font(style, weight));
    applyColor();
}

LoadViewText::LoadViewText(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent,
                           const RgbColor& tint)
    : LoadViewText(text, style, weight, parent) {
    tint_ = tint;
    applyColor();
}

QString LoadViewText::keepingFiguresWhole(const QString& text) {
    static const QRegularExpression arrow(QStringLiteral("([↓↑]) "));
    static const QRegularExpression unit(
        QStringLiteral("(\\d) (Mbps|Gbps|Kbps|kbps|bytes|byte|kB|MB|GB|TB|ms|s|min|h)(?![\\w])"));
    QString out = text;
    out.replace(arrow, QStringLiteral("\\1\u00A0"));
    out.replace(unit, QStringLiteral("\\1\u00A0\\2"));
    return out;
}

void LoadViewText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applying_) applyColor();
}

void LoadViewText::applyColor() {
    applying_ = true;
    // The tones come from the parent's palette: this label's own text colour
    // is the one being set.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette p = palette();
    const QColor c = tint_                      ? Theme::text(*tint_, base)
                     : tone_ == Tone::secondary ? Theme::secondary(base)
                     : tone_ == Tone::tertiary  ? Theme::tertiary(base)
                                                : Theme::primary(base);
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
    applying_ = false;
}

}  // namespace kestrava
