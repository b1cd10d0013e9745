#include "SpeedTest/Views/Probe/ProgressRing.hpp"

#include <QPainter>
#include <algorithm>

#include "DesignSystem/Theme.hpp"

namespace kestrava {

ProgressRing::ProgressRing(double value, QColor tint, int diameter, QWidget* parent)
    : QWidget(parent), value_(std::clamp(value, 0.0, 1.0)), tint_(tint), diameter_(diameter) {
    setFixedSize(diameter, diameter);
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = 2;
    const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.setPen(QPen(Theme::withOpacity(tint_, 0.25), line));
    p.drawEllipse(ring);
    p.setPen(QPen(tint_, line, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, 90 * 16, static_cast<int>(-value_ * 360 * 16));
}

}  // namespace kestrava
