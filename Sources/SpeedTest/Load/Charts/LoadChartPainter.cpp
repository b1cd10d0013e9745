#include "SpeedTest/Load/Charts/LoadChartPainter.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DesignSystem/Charts/ChartPainter.hpp"
#include "DesignSystem/Logic/ChartScale.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Charts/Logic/LoadChartAxes.hpp"

namespace kestrava {
namespace {

// Text in an ink: a fixed hue takes its variant that reads on the palette
// (keeping the ink's opacity); the palette's tones are text colours already.
QColor textInk(const LoadChartModel::Ink& i, const QColor& asMark, const QPalette& palette) {
    if (i.role != LoadChartModel::Ink::Role::fixed) return asMark;
    QColor c = Theme::text(i.color, palette);
    c.setAlphaF(asMark.alphaF());
    return c;
}

constexpr double labelGap = 4;

QFont caption(const QFont& base, double size = 10) {
    QFont f = base;
    f.setPointSizeF(size);
    return f;
}

QPen penOf(const QColor& color, double width, const std::vector<double>& dashes) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (!dashes.empty()) {
        QList<qreal> pattern;
        // Qt counts dashes in pen widths.
        for (double d : dashes) pattern.append(d / std::max(0.1, width));
        pen.setDashPattern(pattern);
        pen.setCapStyle(Qt::FlatCap);
    }
    return pen;
}

// A series with more points than the plot has pixel columns is drawn as one
// filled span per column: stroking or filling a path that zigzags thousands
// of times costs Qt's rasterizer far more than a frame.
struct ColumnSpans {
    QRectF plot;
    int columns = 1;
    double step() const { return plot.width() / columns; }
    int column(double x) const {
        return std::clamp(static_cast<int>(std::floor((x - plot.left()) / step())), 0, columns - 1);
    }
    QRectF span(int c, double top, double bottom) const {
        return {plot.left() + c * step(), top, step(), std::max(0.0, bottom - top)};
    }
};

// The column spans of a line `width` wide through device points in x order;
// columns skipped between two points are joined by interpolation.
QVector<QRectF> lineSpans(const ColumnSpans& g, const std::vector<QPointF>& pts, double width) {
    QVector<QRectF> out;
    const double half = width / 2;
    std::optional<QPointF> last;
    int current = -1;
    double lo = 0;
    double hi = 0;
    auto flush = [&] {
        if (current >= 0) out.push_back(g.span(current, lo - half, hi + half));
    };
    for (const QPointF& d : pts) {
        const int c = g.column(d.x());
        if (c != current) {
            flush();
            if (last && current >= 0)
                for (int k = current + 1; k < c; ++k) {
                    const double x = g.plot.left() + (k + 0.5) * g.step();
                    const double f = (x - last->x()) / std::max(1e-9, d.x() - last->x());
                    const double y = last->y() + (d.y() - last->y()) * std::clamp(f, 0.0, 1.0);
                    const double a = std::min(y, out.empty() ? y : out.back().center().y());
                    const double b = std::max(y, out.empty() ? y : out.back().center().y());
                    out.push_back(g.span(k, a - half, b + half));
                }
            lo = hi = d.y();
            if (last) {
                lo = std::min(lo, last->y());
                hi = std::max(hi, last->y());
            }
            current = c;
        } else {
            lo = std::min(lo, d.y());
            hi = std::max(hi, d.y());
        }
        last = d;
    }
    flush();
    return out;
}

}  // namespace

LoadChartPainter::LoadChartPainter(const LoadChartModel& model, const QPalette& palette)
    : model_(model), palette_(palette) {}

QColor LoadChartPainter::ink(const LoadChartModel::Ink& i) const {
    using R = LoadChartModel::Ink::Role;
    QColor c = i.role == R::fixed     ? Theme::mark(i.color)
               : i.role == R::primary ? Theme::primary(palette_)
                                      : Theme::secondary(palette_);
    c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * i.opacity, 0.0, 1.0)));
    return c;
}

QRectF LoadChartPainter::plotRect(const QRectF& bounds) const {
    QFontMetricsF fm(caption(QFont()));
    double yWidth = 0;
    for (const auto& label : yLabels()) yWidth = std::max(yWidth, fm.horizontalAdvance(label));
    const QString unit = QString::fromStdString(model_.yUnit);
    if (!unit.isEmpty()) yWidth = std::max(yWidth, fm.horizontalAdvance(unit));
    double xHalf = 4;
    for (const auto& t : model_.xTicks)
        xHalf = std::max(xHalf, fm.horizontalAdvance(QString::fromStdString(t.label)) * 0.75 + 2);
    const double top = fm.height() / 2 + 2 + (unit.isEmpty() ? 0 : fm.height() + 2);
    return QRectF(bounds.left() + yWidth + labelGap, bounds.top() + top, bounds.width() - yWidth - labelGap - xHalf,
                  bounds.height() - top - fm.height() - labelGap)
        .normalized();
}

std::vector<QString> LoadChartPainter::yLabels() const {
    std::vector<QString> labels;
    labels.reserve(model_.yTicks.size());
    for (const auto& t : model_.yTicks) labels.push_back(QString::fromStdString(t.label));
    // One number of decimals on the whole axis: 0,00 0,25 0,50, not 0 0,25 0,5.
    return ChartPainter::sameDecimals(labels);
}

QPointF LoadChartPainter::map(const QRectF& plot, double x, double y) const {
    const double fx = ChartScale{model_.xLower, model_.xUpper}.fraction(x);
    const double fy = ChartScale{model_.yLower, model_.yUpper}.fraction(y);
    return {plot.left() + fx * plot.width(), plot.bottom() - fy * plot.height()};
}

void LoadChartPainter::paint(QPainter& p, const QRectF& bounds) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect(bounds);
    paintAxes(p, plot);
    p.save();
    // Lines on the floor or the top (no connection open yet, a flat maximum)
    // keep both halves of their width: the clip reaches that far past the plot.
    double reach = 1;
    for (const auto& l : model_.lines) reach = std::max(reach, l.width / 2 + 0.5);
    p.setClipRect(plot.adjusted(0, -reach, 0, reach));
    paintPlot(p, plot);
    p.restore();
    paintAnnotations(p, plot);
    paintOverlay(p, plot);
    p.restore();
}

void LoadChartPainter::paintAxes(QPainter& p, const QRectF& plot) const {
    const QFont font = caption(p.font());
    QFontMetricsF fm(font);
    p.setFont(font);
    const QColor grid = ink(model_.gridInk);
    const QColor text = Theme::secondary(palette_);
    const std::vector<QString> labels = yLabels();
    for (std::size_t i = 0; i < model_.yTicks.size(); ++i) {
        const double y = map(plot, model_.xLower, model_.yTicks[i].value).y();
        p.setPen(QPen(grid, 0.5));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(text);
        const QRectF r(0, y - fm.height() / 2, plot.left() - labelGap, fm.height());
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, labels[i]);
    }
    // The unit once, over the labels, instead of on each of them.
    if (!model_.yUnit.empty()) {
        const QRectF r(0, plot.top() - fm.height() / 2 - 2 - (fm.height() + 2), plot.left() - labelGap, fm.height());
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(model_.yUnit));
    }
    // On a narrow chart a label that would run into the one before it is left out; its grid line stays.
    double lastRight = -1e9;
    for (const auto& t : model_.xTicks) {
        const double x = map(plot, t.value, model_.yLower).x();
        p.setPen(QPen(grid, 0.5));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(text);
        const QString label = QString::fromStdString(t.label);
        const double w = fm.horizontalAdvance(label);
        // The first label starts at the plot so it clears the lowest y label.
        const double left = std::max(x - w / 2, plot.left());
        if (left < lastRight + 6) continue;
        lastRight = left + w;
        p.drawText(QRectF(left, plot.bottom() + 2, w + 1, fm.height()), Qt::AlignCenter, label);
    }
}

void LoadChartPainter::paintPlot(QPainter& p, const QRectF& plot) const {
    const int columns = std::max(1, static_cast<int>(std::floor(plot.width())));
    auto thin = [&](const std::vector<LoadChartModel::Point>& pts) {
        return LoadChartAxes::thin(pts, model_.xLower, model_.xUpper, columns);
    };
    const ColumnSpans spans{plot, columns};
    auto device = [&](const std::vector<LoadChartModel::Point>& pts) {
        std::vector<QPointF> out;
        out.reserve(pts.size());
        for (const auto& pt : pts) out.push_back(map(plot, pt.x, pt.y));
        return out;
    };
    for (const auto& a : model_.areas) {
        if (a.upper.empty()) continue;
        QLinearGradient shade(plot.topLeft(), plot.bottomLeft());
        shade.setColorAt(0, ink(a.top));
        shade.setColorAt(1, ink(a.bottom));
        if (a.upper.size() > static_cast<std::size_t>(columns) && a.upper.size() == a.lower.size()) {
            // Per column, from the highest upper value to the lowest lower one.
            std::vector<std::pair<double, double>> extent(static_cast<std::size_t>(columns), {1e300, -1e300});
            for (std::size_t i = 0; i < a.upper.size(); ++i) {
                const QPointF u = map(plot, a.upper[i].x, a.upper[i].y);
                const QPointF l = map(plot, a.lower[i].x, a.lower[i].y);
                auto& e = extent[static_cast<std::size_t>(spans.column(u.x()))];
                e.first = std::min({e.first, u.y(), l.y()});
                e.second = std::max({e.second, u.y(), l.y()});
            }
            QVector<QRectF> rects;
            for (int c = 0; c < columns; ++c) {
                const auto& e = extent[static_cast<std::size_t>(c)];
                if (e.first <= e.second) rects.push_back(spans.span(c, e.first, e.second));
            }
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRects(rects);
            p.restore();
            continue;
        }
        const auto upper = thin(a.upper);
        const auto lower = thin(a.lower);
        QPainterPath path;
        path.moveTo(map(plot, upper.front().x, upper.front().y));
        for (const auto& pt : upper) path.lineTo(map(plot, pt.x, pt.y));
        for (auto it = lower.rbegin(); it != lower.rend(); ++it) path.lineTo(map(plot, it->x, it->y));
        path.closeSubpath();
        p.fillPath(path, shade);
    }
    for (const auto& b : model_.bars) {
        if (b.to == b.from && !b.annotation) continue;
        const QPointF tl = map(plot, b.x - b.width / 2, b.to);
        const QPointF br = map(plot, b.x + b.width / 2, b.from);
        const QRectF r = QRectF(tl, br).normalized();
        QPainterPath path;
        path.addRoundedRect(r, b.radius, b.radius);
        if (b.to != b.from) p.fillPath(path, ink(b.ink));
        if (b.annotation) {
            QFont f = caption(p.font(), 9);
            f.setBold(b.bold);
            p.setFont(f);
            p.setPen(b.secondaryText ? Theme::secondary(palette_) : Theme::primary(palette_));
            QFontMetricsF fm(f);
            const QString text = QString::fromStdString(*b.annotation);
            const double w = fm.horizontalAdvance(text) + 2;
            p.drawText(QRectF(r.center().x() - w / 2, r.top() - 2 - fm.height(), w, fm.height()), Qt::AlignCenter,
                       text);
        }
    }
    for (const auto& l : model_.lines) {
        if (l.points.empty()) continue;
        if (l.points.size() > static_cast<std::size_t>(columns) && l.dashes.empty()) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(ink(l.ink));
            if (l.step) {
                // Flat to the next point, then straight up or down.
                std::vector<LoadChartModel::Point> stepped;
                stepped.reserve(2 * l.points.size());
                for (std::size_t i = 0; i < l.points.size(); ++i) {
                    if (i > 0) stepped.push_back({l.points[i].x, l.points[i - 1].y});
                    stepped.push_back(l.points[i]);
                }
                p.drawRects(lineSpans(spans, device(stepped), l.width));
            } else {
                p.drawRects(lineSpans(spans, device(l.points), l.width));
            }
            p.restore();
            continue;
        }
        const auto pts = thin(l.points);
        QPainterPath path;
        path.moveTo(map(plot, pts.front().x, pts.front().y));
        for (std::size_t i = 1; i < pts.size(); ++i) {
            if (l.step) path.lineTo(map(plot, pts[i].x, pts[i - 1].y));
            path.lineTo(map(plot, pts[i].x, pts[i].y));
        }
        p.strokePath(path, penOf(ink(l.ink), l.width, l.dashes));
    }
    for (const auto& d : model_.dots) {
        const double radius = std::sqrt(d.size) / 2;
        if (d.points.size() > static_cast<std::size_t>(columns)) {
            // Dots this dense overlap: one bar a column, from its lowest dot to its highest.
            std::vector<std::pair<double, double>> extent(static_cast<std::size_t>(columns), {1e300, -1e300});
            for (const auto& pt : d.points) {
                const QPointF at = map(plot, pt.x, pt.y);
                auto& e = extent[static_cast<std::size_t>(spans.column(at.x()))];
                e.first = std::min(e.first, at.y());
                e.second = std::max(e.second, at.y());
            }
            QVector<QRectF> rects;
            for (int c = 0; c < columns; ++c) {
                const auto& e = extent[static_cast<std::size_t>(c)];
                if (e.first <= e.second) rects.push_back(spans.span(c, e.first - radius, e.second + radius));
            }
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(ink(d.ink));
            p.drawRects(rects);
            p.restore();
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(ink(d.ink));
        for (const auto& pt : thin(d.points)) p.drawEllipse(map(plot, pt.x, pt.y), radius, radius);
    }
    for (const auto& r : model_.rules) {
        p.setPen(penOf(ink(r.ink), r.width, r.dashes));
        QPointF a, b;
        if (r.vertical) {
            const double x = map(plot, r.value, 0).x();
            a = {x, plot.top()};
            b = {x, plot.bottom()};
        } else {
            const double y = map(plot, 0, r.value).y();
            a = {plot.left(), y};
            b = {plot.right(), y};
        }
        p.drawLine(a, b);
    }
}

std::vector<LoadChartPainter::Trace> LoadChartPainter::traces(const QRectF& plot) const {
    std::vector<Trace> out;
    out.reserve(model_.lines.size());
    for (const auto& l : model_.lines) {
        Trace t;
        t.half = l.width / 2;
        t.points.reserve(l.step ? 2 * l.points.size() : l.points.size());
        for (std::size_t i = 0; i < l.points.size(); ++i) {
            // A step line runs flat to the next point, then up or down.
            if (l.step && i > 0) t.points.push_back(map(plot, l.points[i].x, l.points[i - 1].y));
            t.points.push_back(map(plot, l.points[i].x, l.points[i].y));
        }
        out.push_back(std::move(t));
    }
    return out;
}

int LoadChartPainter::crossings(const std::vector<Trace>& traces, const QRectF& box, int enough) {
    int n = 0;
    for (const auto& t : traces) {
        const auto& pts = t.points;
        if (pts.empty()) continue;
        // In x order: only the segments about the box's width are looked at.
        auto it = std::lower_bound(pts.begin(), pts.end(), box.left() - t.half,
                                   [](const QPointF& p, double x) { return p.x() < x; });
        if (it != pts.begin()) --it;
        const QRectF hit = box.adjusted(-t.half, -t.half, t.half, t.half);
        if (std::next(it) == pts.end() && hit.contains(*it)) ++n;
        for (; std::next(it) != pts.end(); ++it) {
            if (segmentCrosses(hit, *it, *std::next(it)) && ++n >= enough) return n;
            if (it->x() > hit.right()) break;
        }
    }
    return n;
}

int LoadChartPainter::crossings(const QRectF& plot, const QRectF& box) const {
    return crossings(traces(plot), box, std::numeric_limits<int>::max());
}

bool LoadChartPainter::segmentCrosses(const QRectF& r, QPointF a, QPointF b) {
    // Liang-Barsky: the part of a→b inside r, if any.
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

std::vector<QRectF> LoadChartPainter::annotationBoxes(const QRectF& plot, const QFontMetricsF& fm) const {
    std::vector<QRectF> out;
    if (std::none_of(model_.rules.begin(), model_.rules.end(), [](const auto& r) { return r.annotation.has_value(); }))
        return std::vector<QRectF>(model_.rules.size());
    const std::vector<Trace> lines = traces(plot);
    std::vector<QRectF> placed;
    const double h = fm.height();
    auto inside = [&](const QRectF& b) { return b.top() >= plot.top() - 0.5 && b.bottom() <= plot.bottom() + 0.5; };
    auto clear = [&](const QRectF& b) {
        return std::none_of(placed.begin(), placed.end(), [&](const QRectF& q) { return q.intersects(b); });
    };
    for (const auto& r : model_.rules) {
        const double y = map(plot, 0, r.value).y();
        if (!r.annotation || r.vertical || y < plot.top() - 0.5 || y > plot.bottom() + 0.5) {
            out.emplace_back();
            continue;
        }
        const double w = fm.horizontalAdvance(QString::fromStdString(*r.annotation)) + 4;
        // Along the rule: its own end first, then the other end, then places
        // in between; on its own side of the rule first.
        const double lead = plot.left() + 2, trail = std::max(lead, plot.right() - w - 2);
        std::vector<double> xs = r.trailing ? std::vector<double>{trail, lead} : std::vector<double>{lead, trail};
        for (int k = 1; k < 8; ++k) xs.push_back(lead + (trail - lead) * k / 8);
        // Beside the rule first; where a curve runs along the rule itself, up
        // to two lines further off on either side.
        std::vector<QRectF> candidates;
        for (int away = 0; away < 3; ++away)
            for (const bool above : {r.above, !r.above})
                for (const double x : xs)
                    candidates.emplace_back(x, above ? y - h - 1 - away * (h + 1) : y + 1 + away * (h + 1), w, h);
        // The first place inside the plot, clear of the other labels, that no
        // curve crosses; else the one beside the rule crossed least.
        std::optional<QRectF> box;
        int fewest = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const QRectF& c = candidates[i];
            if (!inside(c) || !clear(c)) continue;
            // Away from the rule only a clear place will do: one crossing is enough to know.
            const int n = crossings(lines, c, i < 2 * xs.size() ? fewest : 1);
            if (n == 0) {
                box = c;
                break;
            }
            if (i < 2 * xs.size() && n < fewest) {
                fewest = n;
                box = c;
            }
        }
        if (!box) {
            // No side is free: start inside the plot on the preferred side and
            // step past each label it would cover.
            box = candidates.front();
            box->moveTop(std::clamp(box->top(), plot.top(), std::max(plot.top(), plot.bottom() - h)));
            for (std::size_t tries = 0; tries <= placed.size(); ++tries) {
                auto hit =
                    std::find_if(placed.begin(), placed.end(), [&](const QRectF& q) { return q.intersects(*box); });
                if (hit == placed.end()) break;
                if (hit->top() - h - 1 >= plot.top())
                    box->moveTop(hit->top() - h - 1);
                else
                    box->moveTop(hit->bottom() + 1);
            }
        }
        placed.push_back(*box);
        out.push_back(*box);
    }
    return out;
}

void LoadChartPainter::paintAnnotations(QPainter& p, const QRectF& plot) const {
    const QFont f = caption(p.font(), 9);
    p.setFont(f);
    QFontMetricsF fm(f);
    const auto boxes = annotationBoxes(plot, fm);
    for (std::size_t i = 0; i < model_.rules.size() && i < boxes.size(); ++i) {
        const auto& r = model_.rules[i];
        const QRectF& box = boxes[i];
        if (box.isEmpty()) continue;
        const QString text = QString::fromStdString(*r.annotation);
        p.fillRect(box, Theme::withOpacity(Theme::windowBackground(palette_), 0.75));
        p.setPen(textInk(r.annotationInk, ink(r.annotationInk), palette_));
        p.drawText(box, Qt::AlignCenter, text);
    }
}

void LoadChartPainter::paintOverlay(QPainter& p, const QRectF& plot) const {
    if (!model_.overlay) return;
    const QFont f = caption(p.font(), 12);
    p.setFont(f);
    p.setPen(textInk(model_.overlayInk, ink(model_.overlayInk), palette_));
    QString text = QString::fromStdString(*model_.overlay);
    if (model_.overlayCheckmark) text = QStringLiteral("✓ ") + text;
    p.drawText(plot, Qt::AlignCenter | Qt::TextWordWrap, text);
}

QImage LoadChartPainter::render(const LoadChartModel& model, const QPalette& palette, QSizeF size,
                                double devicePixelRatio) {
    QImage image(static_cast<int>(std::lround(size.width() * devicePixelRatio)),
                 static_cast<int>(std::lround(size.height() * devicePixelRatio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Theme::windowBackground(palette));
    QPainter p(&image);
    LoadChartPainter(model, palette).paint(p, QRectF(QPointF(0, 0), size));
    p.end();
    return image;
}

}  // namespace kestrava
