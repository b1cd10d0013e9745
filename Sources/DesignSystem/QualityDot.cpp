#include "DesignSystem/QualityDot.hpp"

#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>

namespace kestrava {

QualityDot::QualityDot(Quality quality, QWidget* parent) : QWidget(parent), quality_(quality) {
    setFixedSize(8, 8);
    setQuality(quality);
}

void QualityDot::setQuality(Quality quality) {
    quality_ = quality;
    QString label = QString::fromUtf8(quality.label().data(), static_cast<int>(quality.label().size()));
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void QualityDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::mark(QualityStyle::color(quality_)));
    p.drawEllipse(QRectF(0, 0, 8, 8));
}

}  // namespace kestrava
