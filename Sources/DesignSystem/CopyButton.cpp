#include "DesignSystem/CopyButton.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace kestrava {

CopyButton::CopyButton(const QString& value, QWidget* parent) : QAbstractButton(parent), value_(value) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Copiar"));
    setAccessibleName(QStringLiteral("Copiar ") + value);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &CopyButton::copy);
}

void CopyButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    update();
}

void CopyButton::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(value_);
    copied_ = true;
    update();
    // Each press resets on its own, so the first press ends the checkmark.
    QPointer<CopyButton> self(this);
    QTimer::singleShot(resetMs, this, [self] {
        if (!self) return;
        self->copied_ = false;
        self->update();
    });
}

void CopyButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Shown on hover, and whenever the keyboard is on it.
    p.setOpacity(revealed_ || hasFocus() ? 1 : 0);
    QColor color = isDown() ? Theme::primary(palette()) : Theme::secondary(palette());
    SymbolIcon::paint(p, rect(), copied_ ? "checkmark" : "doc.on.doc", color, 14);
    if (hasFocus()) ButtonStyle::paintFocusRing(p, QRectF(rect()), DS::Radius::small, palette());
}

}  // namespace kestrava
