#pragma once
#include <QFontMetricsF>
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "SpeedTest/Load/Views/Logic/LoadChartModel.hpp"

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
    // empty box for a rule without one shown): each on its preferred side of
    // its rule, flipped where the plot has no room, and never over another.
    std::vector<QRectF> annotationBoxes(const QRectF& plot, const QFontMetricsF& metrics) const;

    // The chart at `size` points and `devicePixelRatio`, for the report.
    static QImage render(const LoadChartModel& model, const QPalette& palette, QSizeF size, double devicePixelRatio);

private:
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
