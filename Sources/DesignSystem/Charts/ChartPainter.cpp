#include "DesignSystem/Charts/ChartPainter.hpp"

#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {

constexpr double labelGap = 6;

QFont axisFont() { return Typography::font(TextStyle::caption2); }

// A tick label split into its number (pt-BR: "." groups thousands, "," ends
// the whole part) and what follows it.
struct Number {
    bool ok = false;
    bool negative = false;
    QString whole;     // digits only
    QString fraction;  // digits only
    QString suffix;
};

Number parse(const QString& label) {
    Number n;
    qsizetype i = 0;
    if (i < label.size() && (label[i] == QChar('-') || label[i] == QChar(0x2212))) {
        n.negative = true;
        ++i;
    }
    for (; i < label.size() && (label[i].isDigit() || label[i] == QChar('.')); ++i)
        if (label[i].isDigit()) n.whole += label[i];
    if (n.whole.isEmpty()) return n;
    if (i < label.size() && label[i] == QChar(',')) {
        for (++i; i < label.size() && label[i].isDigit(); ++i) n.fraction += label[i];
        if (n.fraction.isEmpty()) return n;
    }
    n.suffix = label.mid(i);
    n.ok = true;
    return n;
}

QString format(const Number& n, qsizetype decimals) {
    QString grouped;
    for (qsizetype i = 0; i < n.whole.size(); ++i) {
        if (i > 0 && (n.whole.size() - i) % 3 == 0) grouped += QChar('.');
        grouped += n.whole[i];
    }
    QString out = (n.negative ? QString(QChar(0x2212)) : QString()) + grouped;
    if (decimals > 0) out += QChar(',') + n.fraction.leftJustified(decimals, QChar('0'));
    return out + n.suffix;
}

}  // namespace

std::vector<QString> ChartPainter::sameDecimals(const std::vector<QString>& labels) {
    std::vector<Number> numbers;
    qsizetype decimals = 0;
    for (const QString& label : labels) {
        Number n = parse(label);
        if (!n.ok || (!numbers.empty() && n.suffix != numbers.front().suffix)) return labels;
        decimals = std::max(decimals, n.fraction.size());
        numbers.push_back(std::move(n));
    }
    std::vector<QString> out;
    out.reserve(numbers.size());
    for (const Number& n : numbers) out.push_back(format(n, decimals));
    return out;
}

QPixmap ChartPainter::markSprite(const ChartContent::Series& series, double devicePixelRatio) const {
    const double r = series.markerSize / 2;
    // Room for the outline's half width on each side.
    const double side = std::ceil(2 * r + 2);
    QPixmap sprite(QSize(static_cast<int>(std::ceil(side * devicePixelRatio)),
                         static_cast<int>(std::ceil(side * devicePixelRatio))));
    sprite.setDevicePixelRatio(devicePixelRatio);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette_.color(QPalette::Base), 1));
    p.setBrush(series.color);
    const QRectF box(side / 2 - r, side / 2 - r, 2 * r, 2 * r);
    if (series.marker == ChartContent::Marker::circle)
        p.drawEllipse(box);
    else
        p.drawRect(box);
    return sprite;
}

ChartPainter::ChartPainter(const ChartContent& content, const QPalette& palette)
    : content_(content), palette_(palette) {}

ChartPainter::Layout ChartPainter::layout(const QRectF& bounds) const {
    Layout out;
    const QFontMetricsF metrics(axisFont());
    auto ticks = [&](const ChartContent::Axis& axis) {
        std::vector<TickMark> marks;
        std::vector<QString> labels;
        const std::vector<double> values = axis.scale.ticks(axis.desiredTicks);
        labels.reserve(values.size());
        marks.reserve(values.size());
        for (double v : values) labels.push_back(axis.label ? QString::fromStdString(axis.label(v)) : QString());
        if (axis.label) labels = sameDecimals(labels);
        for (std::size_t i = 0; i < values.size(); ++i) marks.push_back({values[i], labels[i], {}});
        return marks;
    };
    out.yTicks = ticks(content_.y);
    out.xTicks = ticks(content_.x);
    double yLabelWidth = 0;
    for (const auto& t : out.yTicks) yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(t.label));
    const QString unit = content_.yUnit();
    if (yLabelWidth > 0 && !unit.isEmpty()) yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(unit));
    const double left = yLabelWidth > 0 ? yLabelWidth + labelGap : 0;
    const bool xLabels = std::any_of(out.xTicks.begin(), out.xTicks.end(), [](auto& t) { return !t.label.isEmpty(); });
    // Half a label's height below at least, so the label of the lowest tick
    // (the 0) is never cut.
    const double bottom = xLabels ? metrics.height() + labelGap / 2 : (yLabelWidth > 0 ? metrics.height() / 2 : 0);
    // Half a label's height above, so the top tick's label is not cut; a line
    // more for the unit.
    const double unitLine = yLabelWidth > 0 && !unit.isEmpty() ? metrics.height() + labelGap / 2 : 0;
    const double top = (yLabelWidth > 0 ? metrics.height() / 2 : 0) + unitLine;
    if (unitLine > 0) out.unitRect = QRectF(bounds.left(), bounds.top(), yLabelWidth, metrics.height());
    out.plot = QRectF(bounds.left() + left, bounds.top() + top, std::max(0.0, bounds.width() - left - 2),
                      std::max(0.0, bounds.height() - top - bottom));
    for (auto& t : out.yTicks) {
        const double y = map(out.plot, content_.x.scale.lower, t.value).y();
        t.labelRect = QRectF(bounds.left(), y - metrics.height() / 2, yLabelWidth, metrics.height());
    }
    for (auto& t : out.xTicks) {
        const double x = map(out.plot, t.value, content_.y.scale.lower).x();
        const double w = metrics.horizontalAdvance(t.label);
        double left = std::clamp(x - w / 2, bounds.left(), bounds.right() - w);
        t.labelRect = QRectF(left, out.plot.bottom() + labelGap / 2, w, metrics.height());
    }
    return out;
}

QPointF ChartPainter::map(const QRectF& plot, double x, double y) const {
    const double fx = content_.x.scale.fraction(x);
    const double fy = content_.y.scale.fraction(y);
    return {plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height()};
}

QPainterPath ChartPainter::linePath(const QRectF& plot, const ChartContent::Series& series) const {
    QPainterPath path;
    const MonotoneCurve curve(series.points);
    const auto& pts = curve.points();
    if (pts.empty()) return path;
    path.moveTo(map(plot, pts.front().x, pts.front().y));
    if (series.smooth) {
        for (const auto& s : curve.segments())
            path.cubicTo(map(plot, s.control1.x, s.control1.y), map(plot, s.control2.x, s.control2.y),
                         map(plot, s.end.x, s.end.y));
    } else {
        for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(map(plot, pts[i].x, pts[i].y));
    }
    return path;
}

QPainterPath ChartPainter::areaPath(const QRectF& plot, const ChartContent::Series& series) const {
    QPainterPath path = linePath(plot, series);
    if (path.isEmpty()) return path;
    const MonotoneCurve curve(series.points);
    const double base = content_.y.scale.lower;
    path.lineTo(map(plot, curve.points().back().x, base));
    path.lineTo(map(plot, curve.points().front().x, base));
    path.closeSubpath();
    return path;
}

void ChartPainter::paint(QPainter& painter, const QRectF& bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Layout l = layout(bounds);
    const QColor gridColor = Theme::withOpacity(Theme::secondary(palette_), 0.18);
    const QColor labelColor = Theme::secondary(palette_);
    painter.setFont(axisFont());

    QPen grid(gridColor, 1);
    for (const auto& t : l.yTicks) {
        const double y = std::round(map(l.plot, content_.x.scale.lower, t.value).y()) + 0.5;
        if (content_.y.grid) {
            painter.setPen(grid);
            painter.drawLine(QPointF(l.plot.left(), y), QPointF(l.plot.right(), y));
        }
        painter.setPen(labelColor);
        painter.drawText(t.labelRect, Qt::AlignRight | Qt::AlignVCenter, t.label);
    }
    if (!l.unitRect.isEmpty()) {
        painter.setPen(labelColor);
        painter.drawText(l.unitRect, Qt::AlignRight | Qt::AlignVCenter, content_.yUnit());
    }
    for (const auto& t : l.xTicks) {
        const double x = std::round(map(l.plot, t.value, content_.y.scale.lower).x()) + 0.5;
        if (content_.x.grid) {
            painter.setPen(grid);
            painter.drawLine(QPointF(x, l.plot.top()), QPointF(x, l.plot.bottom()));
        }
        painter.setPen(labelColor);
        painter.drawText(t.labelRect, Qt::AlignCenter, t.label);
    }

    painter.setClipRect(l.plot.adjusted(-4, -4, 4, 4));
    for (const auto& s : content_.series) {
        if (s.points.empty()) continue;
        if (s.area) {
            QLinearGradient fill(l.plot.topLeft(), l.plot.bottomLeft());
            fill.setColorAt(0, Theme::withOpacity(s.color, s.areaTopOpacity));
            fill.setColorAt(1, Theme::withOpacity(s.color, s.areaBottomOpacity));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPath(areaPath(l.plot, s));
        }
        if (s.line) {
            QPen pen(s.color, s.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (!s.dashes.empty()) {
                QList<qreal> pattern(s.dashes.begin(), s.dashes.end());
                pen.setDashPattern(pattern);
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(linePath(l.plot, s));
        }
        if (s.marker != ChartContent::Marker::none) {
            // One mark drawn once and stamped at every point: a few thousand
            // outlined shapes stroked one by one cost more than a frame.
            const QPixmap mark = markSprite(s, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
            const QPointF centre(mark.width() / mark.devicePixelRatioF() / 2,
                                 mark.height() / mark.devicePixelRatioF() / 2);
            const MonotoneCurve curve(s.points);
            for (const auto& p : curve.points()) painter.drawPixmap(map(l.plot, p.x, p.y) - centre, mark);
        }
    }
    painter.setClipping(false);

    if (content_.isEmpty() && content_.emptyText) {
        painter.setFont(Typography::font(TextStyle::callout));
        painter.setPen(Theme::tertiary(palette_));
        painter.drawText(l.plot, Qt::AlignCenter | Qt::TextWordWrap, *content_.emptyText);
    }
    painter.restore();
}

}  // namespace kestrava
