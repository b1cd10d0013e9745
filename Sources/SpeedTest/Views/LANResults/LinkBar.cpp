#include "SpeedTest/Views/LANResults/LinkBar.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Theme.hpp"

namespace kestrava {

namespace {

constexpr double barHeight = 10;
constexpr double markOverhang = 3;  // above and below the bar

}  // namespace

LinkBar::LinkBar(QColor color, double fill, std::optional<double> mark, QWidget* parent)
    : QWidget(parent), color_(color), fill_(std::clamp(fill, 0.0, 1.0)), mark_(mark) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(barHeight + 2 * markOverhang));
    if (mark_) {
        markView_ = new QWidget(this);
        markView_->setFixedSize(2, static_cast<int>(barHeight + 2 * markOverhang));
    }
}

std::optional<double> LinkBar::markX() const {
    if (!mark_) return std::nullopt;
    return width() * *mark_ - 1;
}

void LinkBar::resizeEvent(QResizeEvent*) {
    if (markView_) markView_->move(static_cast<int>(std::lround(*markX())), 0);
}

void LinkBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, markOverhang, width(), barHeight);
    const double r = barHeight / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::secondary(palette()), 0.14));
    p.drawRoundedRect(track, r, r);
    if (fill_ > 0) {
        const QRectF filled(track.left(), track.top(), track.width() * fill_, barHeight);
        QLinearGradient g(filled.topLeft(), filled.topRight());
        g.setColorAt(0, Theme::mix(color_, Qt::white, 0.25));
        g.setColorAt(1, color_);
        p.setBrush(g);
        p.drawRoundedRect(filled, std::min(r, filled.width() / 2), r);
    }
    if (mark_) {
        p.setBrush(Theme::withOpacity(Theme::primary(palette()), 0.55));
        p.drawRect(QRectF(*markX(), 0, 2, height()));
    }
}

}  // namespace kestrava
