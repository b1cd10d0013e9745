#include "DesignSystem/SpeedGauge.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TabularText.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kestrava {
namespace {

constexpr int springMs = 700;

// A critically damped spring of response 0.35 s, normalised to end at 1.
qreal springCurve(qreal progress) {
    const double omega = 2 * M_PI / 0.35;
    auto x = [&](double t) { return 1 - (1 + omega * t) * std::exp(-omega * t); };
    return x(progress * springMs / 1000.0) / x(springMs / 1000.0);
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

double GaugeArc::radius(const QRectF& rect) noexcept {
    return 0.5 * std::min(rect.width(), rect.height()) - 0.035 * rect.width();
}

QPainterPath GaugeArc::path(const QRectF& rect) const {
    double r = radius(rect);
    QPointF c = rect.center();
    QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    double f = GaugeScale::drawnFraction(fraction);
    // Qt's arc angles grow counter-clockwise on screen; ours grow clockwise.
    QPainterPath path;
    path.arcMoveTo(box, -start);
    path.arcTo(box, -start, -sweep * f);
    return path;
}

SpeedGauge::SpeedGauge(double mbps, QString title, std::string systemImage, QColor tint, std::vector<double> stops,
                       std::optional<QString> caption, bool isRunning, QWidget* parent)
    : QWidget(parent),
      mbps_(mbps),
      title_(std::move(title)),
      systemImage_(std::move(systemImage)),
      tint_(tint),
      stops_(std::move(stops)),
      caption_(std::move(caption)),
      running_(isRunning) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    shownFraction_ = GaugeScale::fraction(stops_, mbps_);
    QEasingCurve spring;
    spring.setCustomType(springCurve);
    arc_.setEasingCurve(spring);
    arc_.setDuration(springMs);
    connect(&arc_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownFraction_ = v.toDouble();
        update();
    });
    refreshAccessibility();
}

void SpeedGauge::setMbps(double mbps) {
    if (mbps == mbps_ || (std::isnan(mbps) && std::isnan(mbps_))) return;
    mbps_ = mbps;
    double target = GaugeScale::fraction(stops_, mbps_);
    // The arc never draws below its dot, so animate between drawable fractions.
    if (Motion::enabled() && isVisible()) {
        arc_.stop();
        arc_.setStartValue(shownFraction_);
        arc_.setEndValue(target);
        arc_.start();
    } else {
        shownFraction_ = target;
    }
    refreshAccessibility();
    update();
}

void SpeedGauge::setRunning(bool running) {
    running_ = running;
    pulse_.sync(running_);
    update();
}

void SpeedGauge::setCaption(std::optional<QString> caption) {
    caption_ = std::move(caption);
    update();
}

void SpeedGauge::setStops(std::vector<double> stops) {
    stops_ = std::move(stops);
    arc_.stop();
    shownFraction_ = GaugeScale::fraction(stops_, mbps_);
    update();
}

void SpeedGauge::showEvent(QShowEvent*) { pulse_.sync(running_); }
void SpeedGauge::hideEvent(QHideEvent*) { pulse_.sync(running_); }

void SpeedGauge::refreshAccessibility() {
    setAccessibleName(qs(SpeedGaugeFace::compute(mbps_, stops_, title_.toStdString()).accessibilityLabel));
}

SpeedGaugeFace SpeedGauge::face() const { return SpeedGaugeFace::compute(mbps_, stops_, title_.toStdString()); }

namespace {
// The widest glow ring reaches this far past the dial's square (plus a pixel
// of antialiasing); the dial shrinks by it so that the glow stays inside.
double glowReach(double diameter) {
    const GaugeLayout g = GaugeLayout::forDiameter(diameter);
    const double outer = g.arcRadius + (g.lineWidth + SpeedGauge::glowExtraWidth(g.lineWidth)) / 2;
    return std::max(0.0, outer - diameter / 2) + 1;
}
}  // namespace

double SpeedGauge::glowExtraWidth(double lineWidth) { return 1.2 * lineWidth; }

GaugeLayout SpeedGauge::dialLayout() const {
    const double outer = GaugeLayout::forSize(width(), height()).diameter;
    return GaugeLayout::forDiameter(std::max(0.0, outer - 2 * glowReach(outer)));
}

QRectF SpeedGauge::dialRect() const {
    const double outer = GaugeLayout::forSize(width(), height()).diameter;
    const double d = dialLayout().diameter;
    const double h = height();
    // Centred; when the square is taller than the widget, it moves down so the
    // top of the ring and its glow are not clipped (the open bottom has room).
    const double centreY = std::max(h / 2, std::min(outer / 2, h - 0.36 * outer));
    return {(width() - d) / 2, centreY - d / 2, d, d};
}

QSize SpeedGauge::sizeHint() const { return {280, heightForWidth(280)}; }
int SpeedGauge::heightForWidth(int width) const {
    return static_cast<int>(std::lround(width / GaugeLayout::aspectRatio));
}

void SpeedGauge::paintEvent(QPaintEvent*) {
    const QPalette& pal = palette();
    GaugeLayout g = dialLayout();
    if (g.diameter <= 0) return;
    QRectF dial = dialRect();
    QPointF c = dial.center();
    SpeedGaugeFace f = face();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // 1. Track.
    QPen track(Theme::withOpacity(Theme::secondary(pal), 0.13), g.lineWidth, Qt::SolidLine, Qt::RoundCap);
    p.strokePath(GaugeArc{GaugeScale::startAngle, GaugeScale::sweep, 1}.path(dial), track);

    // 2. Value arc with its glow.
    QPainterPath value = GaugeArc{GaugeScale::startAngle, GaugeScale::sweep, shownFraction_}.path(dial);
    double glowOpacity = running_ ? 0.45 : 0.20;
    const int rings = 5;
    for (int i = rings; i >= 1; --i) {
        double extra = glowExtraWidth(g.lineWidth) * i / rings;
        QColor glow = Theme::withOpacity(tint_, glowOpacity / rings);
        p.strokePath(value, QPen(glow, g.lineWidth + extra, Qt::SolidLine, Qt::RoundCap));
    }
    // Conical positions run counter-clockwise from the end of the scale (40°).
    QConicalGradient gradient(c, -(GaugeScale::startAngle + GaugeScale::sweep));
    QColor faint = Theme::withOpacity(tint_, 0.55);
    QColor bright = Theme::mix(tint_, Qt::white, 0.25);
    double span = GaugeScale::sweep / 360.0;
    gradient.setColorAt(0, bright);
    gradient.setColorAt(span / 2, tint_);
    gradient.setColorAt(span, faint);
    gradient.setColorAt(span + (1 - span) / 2, faint);
    gradient.setColorAt(span + (1 - span) / 2 + 0.001, bright);
    gradient.setColorAt(1, bright);
    p.strokePath(value, QPen(QBrush(gradient), g.lineWidth, Qt::SolidLine, Qt::RoundCap));

    // 3. Scale labels. Where each text went is kept for the checks of the layout.
    TextBoxes& boxes = boxes_;
    boxes = {};
    QFont labelFont = Typography::system(g.labelFont, QFont::Medium);
    QFontMetricsF lm(labelFont);
    p.setFont(labelFont);
    for (const auto& label : f.labels) {
        double rad = label.angle * M_PI / 180;
        QPointF at(c.x() + g.labelRadius * std::cos(rad), c.y() + g.labelRadius * std::sin(rad));
        QString text = qs(label.text);
        double w = TabularText::width(text, labelFont);
        p.setPen(label.reached ? Theme::primary(pal) : Theme::tertiary(pal));
        const QPointF base(at.x() - w / 2, at.y() + (lm.ascent() - lm.descent()) / 2);
        TabularText::draw(p, base, text, labelFont);
        boxes.labels.push_back(QRectF(base.x(), base.y() - lm.capHeight(), w, lm.capHeight()));
    }

    // 4. Centre stack: title row, number, unit, caption.
    QFont titleFont = Typography::system(g.titleFont, QFont::DemiBold);
    QFont numberFont = Typography::system(g.numberFont, QFont::Bold);
    QFont unitFont = Typography::system(g.unitFont, QFont::Medium);
    QFont captionFont = Typography::system(g.captionFont, QFont::Normal);
    QFontMetricsF tm(titleFont), um(unitFont), cm(captionFont);
    QString number = qs(f.value);
    // One line; shrinks down to half its size when too wide for the ring's inside.
    double room = 2 * (g.labelRadius - g.labelFont);
    double numberWidth = TabularText::width(number, numberFont);
    if (numberWidth > room && numberWidth > 0) {
        double scale = std::max(0.5, room / numberWidth);
        numberFont = Typography::system(g.numberFont * scale, QFont::Bold);
        numberWidth = TabularText::width(number, numberFont);
    }
    QFontMetricsF nm(numberFont);
    const bool withCaption = caption_ && !g.compact;
    double heights = nm.height() + g.stackSpacing + um.height();
    if (!g.compact) heights += tm.height() + g.stackSpacing;
    if (withCaption) heights += g.stackSpacing + g.captionTopPadding + cm.height();
    double y = c.y() - heights / 2 + g.stackOffset;

    const double symbolSize = g.titleFont * 1.1;
    const double gap = g.compact ? 4 : 6;
    const double rowWidth = symbolSize + gap + tm.horizontalAdvance(title_);
    const double x = c.x() - rowWidth / 2;
    auto drawTitle = [&](double top) {
        p.save();
        p.setOpacity(pulse_.opacity());
        SymbolIcon::paint(p, QRectF(x, top, symbolSize, tm.height()), systemImage_, tint_, symbolSize);
        p.restore();
        p.setFont(titleFont);
        p.setPen(Theme::readable(tint_, pal));
        p.drawText(QPointF(x + symbolSize + gap, top + tm.ascent()), title_);
        boxes.title = QRectF(x, top + tm.ascent() - tm.capHeight(), rowWidth, tm.capHeight() + tm.descent());
    };
    if (g.compact) {
        // In the ring's opening, below the first and the last scale labels.
        const double belowLabels = c.y() + g.labelRadius * std::sin(40 * M_PI / 180) + lm.height() / 2 + 1;
        drawTitle(std::min(belowLabels, height() - tm.height()));
    } else {
        drawTitle(y);
        y += tm.height() + g.stackSpacing;
    }

    p.setPen(Theme::primary(pal));
    TabularText::draw(p, QPointF(c.x() - numberWidth / 2, y + nm.ascent()), number, numberFont);
    boxes.number = QRectF(c.x() - numberWidth / 2, y + nm.ascent() - nm.capHeight(), numberWidth, nm.capHeight());
    y += nm.height() + g.stackSpacing;

    QString unit = qs(f.unit);
    p.setFont(unitFont);
    p.setPen(Theme::secondary(pal));
    p.drawText(QPointF(c.x() - um.horizontalAdvance(unit) / 2, y + um.ascent()), unit);
    boxes.unit = QRectF(c.x() - um.horizontalAdvance(unit) / 2, y + um.ascent() - um.capHeight(),
                        um.horizontalAdvance(unit), um.capHeight() + um.descent());
    y += um.height();

    if (withCaption) {
        y += g.stackSpacing + g.captionTopPadding;
        p.setFont(captionFont);
        QString text = cm.elidedText(*caption_, Qt::ElideRight, room);
        p.drawText(QPointF(c.x() - cm.horizontalAdvance(text) / 2, y + cm.ascent()), text);
    }
}

}  // namespace kestrava
