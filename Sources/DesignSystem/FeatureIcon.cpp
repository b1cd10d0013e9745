#include "DesignSystem/FeatureIcon.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace kestrava {

FeatureIcon::FeatureIcon(Feature feature, double size, QWidget* parent)
    : QWidget(parent), feature_(feature), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

int FeatureIcon::margin() const {
    auto m = metrics();
    return static_cast<int>(std::ceil(m.shadowRadius + m.shadowOffset));
}

QSize FeatureIcon::sizeHint() const {
    int edge = static_cast<int>(std::ceil(size_)) + 2 * margin();
    return {edge, edge};
}

QRectF FeatureIcon::squareRect() const { return {double(margin()), double(margin()), size_, size_}; }

void FeatureIcon::paintEvent(QPaintEvent*) {
    auto m = metrics();
    QColor tint = Theme::mark(FeatureCatalog::tint(feature_));
    QRectF square = squareRect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Tinted shadow, spread over the blur radius.
    const int rings = 6;
    for (int i = rings; i >= 1; --i) {
        double spread = m.shadowRadius * i / rings;
        QColor shade = tint;
        shade.setAlphaF(static_cast<float>(FeatureIconMetrics::shadowOpacity / rings));
        p.setBrush(shade);
        QRectF s = square.translated(0, m.shadowOffset).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2);
        p.drawRoundedRect(s, m.cornerRadius + spread / 2, m.cornerRadius + spread / 2);
    }
    // The platform's one-colour gradient: a little lighter at the top.
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, Theme::mix(tint, Qt::white, 0.18));
    gradient.setColorAt(1, tint);
    p.setBrush(gradient);
    p.drawRoundedRect(square, m.cornerRadius, m.cornerRadius);
    SymbolIcon::paint(p, square, FeatureCatalog::systemImage(feature_), Qt::white, m.symbolSize);
}

}  // namespace kestrava
