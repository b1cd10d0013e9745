#include "SpeedTest/Map/PathMapViews/PathMapText.hpp"

#include <QEvent>

#include "DesignSystem/Theme.hpp"

namespace kestrava {

PathMapText::PathMapText(const QString& text, const QFont& font, bool secondary, QWidget* parent)
    : QLabel(parent), secondary_(secondary) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::NoFocus);
    applyTone();
}

void PathMapText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_) applyTone();
}

void PathMapText::applyTone() {
    if (!secondary_) return;
    applying_ = true;
    // The tone comes from the parent's palette: this label's own text colour
    // is the one being set.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Theme::secondary(base));
    setPalette(p);
    applying_ = false;
}

}  // namespace kestrava
