#include "DesignSystem/ToggleSwitch.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>

namespace kestrava {

ToggleSwitch::ToggleSwitch(const QString& accessibleLabel, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(accessibleLabel);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Room for the focus ring around the track.
    QRectF track = QRectF(rect()).adjusted(3, 3, -3, -3);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? Theme::accent(palette()) : Theme::withOpacity(Theme::secondary(palette()), 0.35);
    if (!isEnabled()) fill = Theme::withOpacity(fill, 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) ButtonStyle::paintFocusRing(p, QRectF(rect()), radius + 3, palette());
}

}  // namespace kestrava
