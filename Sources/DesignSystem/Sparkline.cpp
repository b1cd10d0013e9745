#include "DesignSystem/Sparkline.hpp"

#include "DesignSystem/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kestrava {

Sparkline::Sparkline(std::vector<std::optional<double>> values, QColor tint, bool baselineZero, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), tint_(tint), baselineZero_(baselineZero) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Sparkline::setValues(std::vector<std::optional<double>> values) {
    values_ = std::move(values);
    update();
}

QPointF Sparkline::pointFor(double x, double y) const {
    auto s = scale();
    double w = width(), h = height();
    double px = (x - s.xMin) / (s.xMax - s.xMin) * w;
    double py = h - (y - s.yMin) / (s.yMax - s.yMin) * h;
    return {px, py};
}

void Sparkline::paintEvent(QPaintEvent*) {
    auto s = scale();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Straight segments between neighbouring present values, for line and area alike.
    QPainterPath line, area;
    bool started = false;
    QPointF first, last;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!values_[i]) continue;
        QPointF pt = pointFor(static_cast<double>(i), *values_[i]);
        if (!started) {
            line.moveTo(pt);
            first = pt;
            started = true;
        } else {
            line.lineTo(pt);
        }
        last = pt;
    }
    if (started) {
        double baseY = pointFor(0, s.areaBase).y();
        area = line;
        area.lineTo(last.x(), baseY);
        area.lineTo(first.x(), baseY);
        area.closeSubpath();
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, Theme::withOpacity(tint_, 0.28));
        g.setColorAt(1, Theme::withOpacity(tint_, 0.02));
        p.fillPath(area, g);
        p.strokePath(line, QPen(tint_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    QPen gap(Theme::mark(DS::Metric::loss, 0.7), 1.5);
    p.setPen(gap);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i]) continue;
        // On a pixel centre, so the rule stays crisp.
        double x = std::floor(pointFor(static_cast<double>(i), 0).x()) + 0.5;
        p.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
}

}  // namespace kestrava
