#include "DesignSystem/ProgressTrack.hpp"

#include "DesignSystem/Theme.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kestrava {

ProgressTrack::ProgressTrack(QColor tint, QWidget* parent) : QWidget(parent), tint_(tint) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
}

void ProgressTrack::setProgress(double value, double total) {
    if (!(total > 0)) total = 1;
    double f = value / total;
    f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    if (f == fraction_) return;
    fraction_ = f;
    setAccessibleDescription(QString::number(static_cast<int>(std::lround(f * 100))) + QStringLiteral("%"));
    update();
}

void ProgressTrack::setTint(QColor tint) {
    tint_ = tint;
    update();
}

void ProgressTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QRectF track = QRectF(rect()).adjusted(0, 1, 0, -1);
    const double radius = track.height() / 2;
    p.setBrush(Theme::withOpacity(Theme::secondary(palette()), 0.18));
    p.drawRoundedRect(track, radius, radius);
    if (fraction_ <= 0) return;
    QRectF filled = track;
    filled.setWidth(std::max(track.height(), track.width() * fraction_));
    p.setBrush(tint_);
    p.drawRoundedRect(filled, radius, radius);
}

}  // namespace kestrava
