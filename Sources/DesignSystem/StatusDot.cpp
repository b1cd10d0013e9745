#include "DesignSystem/StatusDot.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>

namespace kestrava {

StatusDot::StatusDot(QColor color, bool pulsing, QWidget* parent) : QWidget(parent), color_(color), pulsing_(pulsing) {
    setFixedSize(14, 14);
    halo_.setStartValue(0.0);
    halo_.setEndValue(1.0);
    halo_.setDuration(1400);
    halo_.setEasingCurve(QEasingCurve::OutCubic);
    halo_.setLoopCount(-1);
    connect(&halo_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

void StatusDot::setColor(QColor color) {
    color_ = color;
    update();
}

void StatusDot::setPulsing(bool pulsing) {
    // Turning on after the dot appeared shows a still halo until it appears again.
    pulsing_ = pulsing;
    if (!pulsing) {
        halo_.stop();
        progress_ = 0;
    }
    update();
}

void StatusDot::showEvent(QShowEvent*) {
    if (!pulsing_ || animate_) return;
    animate_ = true;
    if (Motion::enabled()) halo_.start();
}

double StatusDot::haloScale() const { return 0.6 + (1.25 - 0.6) * progress_; }
double StatusDot::haloOpacity() const { return 1 - progress_; }

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPointF c(7, 7);
    if (pulsing_) {
        p.setBrush(Theme::withOpacity(color_, 0.35 * haloOpacity()));
        double r = 7 * haloScale();
        p.drawEllipse(c, r, r);
    }
    p.setBrush(color_);
    p.drawEllipse(c, 4, 4);
}

}  // namespace kestrava
