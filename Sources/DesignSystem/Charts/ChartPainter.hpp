#pragma once
#include "DesignSystem/Charts/ChartContent.hpp"

#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace kestrava {

// Paints a ChartContent into a rectangle of any QPainter: grid lines and tick
// labels (y on the leading side, x below), then each series' area and line
// and its marks, then the empty text when there is nothing to draw.
class ChartPainter {
public:
    struct TickMark {
        double value = 0;
        QString label;
        QRectF labelRect;
    };
    struct Layout {
        QRectF plot;
        std::vector<TickMark> xTicks;
        std::vector<TickMark> yTicks;
        QRectF unitRect;  // the y axis' unit, above its labels
    };
    // The labels of one axis with one number of decimals: "0,5 1,0 1,5",
    // not "0,5 1 1,5". Labels that are not numbers with a common suffix are
    // left as they are.
    static std::vector<QString> sameDecimals(const std::vector<QString>& labels);

    ChartPainter(const ChartContent& content, const QPalette& palette);

    Layout layout(const QRectF& bounds) const;
    void paint(QPainter& painter, const QRectF& bounds) const;
    // Where a data point lies inside the plot rectangle.
    QPointF map(const QRectF& plot, double x, double y) const;
    // The series' curve (smoothed or straight) in plot coordinates.
    QPainterPath linePath(const QRectF& plot, const ChartContent::Series& series) const;
    QPainterPath areaPath(const QRectF& plot, const ChartContent::Series& series) const;

private:
    // The series' mark with its outline, at the device's pixel ratio.
    QPixmap markSprite(const ChartContent::Series& series, double devicePixelRatio) const;

    const ChartContent& content_;
    QPalette palette_;
};

}  // namespace kestrava
