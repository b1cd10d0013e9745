#include "DesignSystem/SelectableText.hpp"

#include "DesignSystem/Theme.hpp"

#include <QEvent>

namespace kestrava {

detail::SelectableText::SelectableText(const QString& text, const QFont& font, TextLabel::Tone tone, QWidget* parent)
    : QLabel(parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setForegroundRole(QPalette::PlaceholderText);
    applyTone();
}

QLabel* detail::SelectableText::make(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new SelectableText(text, font, TextLabel::Tone::secondary, parent);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

void detail::SelectableText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_) applyTone();
}

void detail::SelectableText::applyTone() {
    applying_ = true;
    // The tone comes from the palette around the label: its own placeholder
    // role is the one being set.
    const QPalette around = parentWidget() ? parentWidget()->palette() : QPalette();
    QColor ink;
    switch (tone_) {
    case TextLabel::Tone::primary: ink = Theme::primary(around); break;
    case TextLabel::Tone::secondary: ink = Theme::secondary(around); break;
    case TextLabel::Tone::tertiary: ink = Theme::tertiary(around); break;
    }
    QPalette p = palette();
    p.setColor(QPalette::PlaceholderText, ink);
    setPalette(p);
    applying_ = false;
}

}  // namespace kestrava
