#pragma once
#include <QImage>
#include <QPalette>
#include <QRectF>
#include <QSizeF>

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

    // The chart at `size` points and `devicePixelRatio`, for the report.
    static QImage render(const LoadChartModel& model, const QPalette& palette, QSizeF size, double devicePixelRatio);

private:
    QColor ink(const LoadChartModel::Ink& ink) const;
    void paintAxes(QPainter& p, const QRectF& plot) const;
    void paintPlot(QPainter& p, const QRectF& plot) const;
    void paintAnnotations(QPainter& p, const QRectF& plot) const;
    void paintOverlay(QPainter& p, const QRectF& plot) const;

    const LoadChartModel& model_;
    QPalette palette_;
};

}  // namespace kestrava
