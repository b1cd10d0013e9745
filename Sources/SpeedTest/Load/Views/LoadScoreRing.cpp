#include "SpeedTest/Load/Views/LoadScoreRing.hpp"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

LoadScoreRing::LoadScoreRing(int score, LoadAnalysis::Grade grade, double size, QString label, QWidget* parent)
    : QWidget(parent), ring_{score, grade, size, label.toStdString()}, animation_(new QVariantAnimation(this)) {
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
    setAccessibleName(QString::fromStdString(ring_.accessibleName()));
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
}

QSize LoadScoreRing::sizeHint() const {
    const int side = static_cast<int>(std::ceil(ring_.size));
    return {side, side};
}

void LoadScoreRing::setScore(int score, LoadAnalysis::Grade grade) {
    ring_.score = score;
    ring_.grade = grade;
    setAccessibleName(QString::fromStdString(ring_.accessibleName()));
    if (appeared_) animateTo(score, 500);
    update();
}

void LoadScoreRing::showEvent(QShowEvent*) {
    if (appeared_) return;
    appeared_ = true;
    animateTo(ring_.score, 800);
}

void LoadScoreRing::animateTo(double target, int milliseconds) {
    animation_->stop();
    if (!Motion::enabled()) {
        shown_ = target;
        update();
        return;
    }
    animation_->setStartValue(shown_);
    animation_->setEndValue(target);
    animation_->setDuration(milliseconds);
    animation_->start();
}

void LoadScoreRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, ring_.size, ring_.size), ring_, shown_, palette());
}

void LoadScoreRing::paint(QPainter& p, const QRectF& rect, const LoadScoreRingPresenter& ring, double shown,
                          const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = Theme::mark(ring.color());
    const double w = ring.lineWidth();
    const QRectF circle = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    QPen track(Theme::withOpacity(c, 0.15), w);
    track.setCapStyle(Qt::FlatCap);
    p.setPen(track);
    p.drawEllipse(circle);
    const double fraction = std::clamp(shown / 100, 0.0, 1.0);
    if (fraction > 0) {
        // Clockwise from the top; the gradient runs from 75 % to full colour.
        QConicalGradient g(circle.center(), 90);
        g.setColorAt(0, Theme::withOpacity(c, 0.75));
        g.setColorAt(std::max(0.001, 1 - fraction), c);
        g.setColorAt(1, Theme::withOpacity(c, 0.75));
        QPen arc(QBrush(g), w);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        p.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
    }
    QFont number = p.font();
    number.setPixelSize(std::max(1, static_cast<int>(std::lround(ring.numberSize()))));
    number.setBold(true);
    QFont percent = p.font();
    percent.setPixelSize(std::max(1, static_cast<int>(std::lround(ring.percentSize()))));
    percent.setWeight(QFont::DemiBold);
    QFont label = p.font();
    label.setPixelSize(std::max(1, static_cast<int>(std::lround(ring.labelSize()))));
    label.setWeight(QFont::Medium);
    const QFontMetricsF nm(number), pm(percent), lm(label);
    const QString digits = QString::number(ring.score);
    const double rowWidth = nm.horizontalAdvance(digits) + 1 + pm.horizontalAdvance(QStringLiteral("%"));
    const double height = nm.height() + lm.height();
    const double top = rect.center().y() - height / 2;
    const double baseline = top + nm.ascent();
    double x = rect.center().x() - rowWidth / 2;
    p.setFont(number);
    p.setPen(Theme::primary(palette));
    p.drawText(QPointF(x, baseline), digits);
    x += nm.horizontalAdvance(digits) + 1;
    p.setFont(percent);
    p.setPen(Theme::secondary(palette));
    p.drawText(QPointF(x, baseline), QStringLiteral("%"));
    p.setFont(label);
    p.drawText(QRectF(rect.left(), top + nm.height(), rect.width(), lm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QString::fromStdString(ring.label));
    p.restore();
}

}  // namespace kestrava
