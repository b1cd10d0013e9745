#include "DesignSystem/ActivitySpinner.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kestrava {

ActivitySpinner::ActivitySpinner(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setFixedSize(diameter, diameter);
    turning_.setStartValue(0.0);
    turning_.setEndValue(360.0);
    turning_.setDuration(900);
    turning_.setLoopCount(-1);
    connect(&turning_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    setAccessibleName(QStringLiteral("Verificando"));
}

void ActivitySpinner::showEvent(QShowEvent*) {
    if (Motion::enabled()) turning_.start();
}

void ActivitySpinner::hideEvent(QHideEvent*) { turning_.stop(); }

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double width = std::max(1.5, diameter_ / 7.0);
    QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QColor secondary = Theme::secondary(palette());
    p.setPen(QPen(Theme::withOpacity(secondary, 0.25), width));
    p.drawEllipse(r);
    QPen arc(secondary, width);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts angles in 1/16 degree, anticlockwise from three o'clock.
    p.drawArc(r, static_cast<int>((90 - angle_) * 16), -100 * 16);
}

}  // namespace kestrava
