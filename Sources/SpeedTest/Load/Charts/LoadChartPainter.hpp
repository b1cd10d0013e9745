#pragma once
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "SpeedTest/Load/Charts/Logic/LoadChartModel.hpp"

class QPainter;

namespace kestrava {

// Paints a load chart model into any painter: grid and tick labels, the
// plot clipped to its rectangle, then areas, bars, lines, dots, rules and
// the centred overlay.
class LoadChartPainter {
public:
    LoadChartPainter(const LoadChartModel& model, const QPalette& palette);

    // The plot rectangle inside `bounds`, after the axis labels.
    QRectF plotRect(const QRectF& bounds) const;
    QPointF map(const QRectF& plot, double x, double y) const;
    void paint(QPainter& painter, const QRectF& bounds) const;
    // Where the annotations of the horizontal rules go, in rule order (an
    // empty box for a rule without one shown): beside their rule, inside the
    // plot, never over another, and where no curve crosses them when there is
    // such a place (else where the fewest do).
    std::vector<QRectF> annotationBoxes(const QRectF& plot, const QFontMetricsF& metrics) const;
    // How many segments of the lines cross `box`.
    int crossings(const QRectF& plot, const QRectF& box) const;

    // The chart at `size` points and `devicePixelRatio`, for the report.
    static QImage render(const LoadChartModel& model, const QPalette& palette, QSizeF size, double devicePixelRatio);

private:
    // A line in device points, in x order, and half its width.
    struct Trace {
        std::vector<QPointF> points;
        double half = 0.5;
    };
    std::vector<Trace> traces(const QRectF& plot) const;
    // Counts up to `enough` and stops there.
    static int crossings(const std::vector<Trace>& traces, const QRectF& box, int enough);
    static bool segmentCrosses(const QRectF& r, QPointF a, QPointF b);
    QColor ink(const LoadChartModel::Ink& ink) const;
    std::vector<QString> yLabels() const;
    void paintAxes(QPainter& p, const QRectF& plot) const;
    void paintPlot(QPainter& p, const QRectF& plot) const;
    void paintAnnotations(QPainter& p, const QRectF& plot) const;
    void paintOverlay(QPainter& p, const QRectF& plot) const;

    const LoadChartModel& model_;
    QPalette palette_;
};

}  // namespace kestrava
