#pragma once
#include "DesignSystem/Logic/ChartScale.hpp"
#include "DesignSystem/Logic/MonotoneCurve.hpp"

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

namespace kestrava {

// What a chart draws: two axes and its series, in drawing order.
struct ChartContent {
    enum class Marker { none, circle, square };

    struct Series {
        QString name;
        QColor color;
        std::vector<MonotoneCurve::Point> points;  // increasing x
        bool line = true;
        double lineWidth = 2;
        std::vector<double> dashes;  // empty: solid; else on/off lengths in line widths
        bool area = false;           // filled from the y axis' lower bound up to the curve
        double areaTopOpacity = 0.3;
        double areaBottomOpacity = 0.03;
        bool smooth = true;  // monotone cubic, else straight segments
        Marker marker = Marker::none;
        double markerSize = 6;
        // The unit of the values ("Mbps"); the y axis names it when it has none of its own.
        QString unit;
    };

    struct Axis {
        ChartScale scale;
        int desiredTicks = 5;
        TickLabel label;  // none: no labels
        bool grid = true;
        // The unit of the values ("Mbps", "ms"), written once at the axis'
        // top instead of on every tick; empty: none.
        QString unit;
    };

    Axis x;
    Axis y;
    std::vector<Series> series;
    std::optional<QString> emptyText;  // drawn centred when no series has a point
    QString accessibleName;

    bool isEmpty() const;
    // The y axis' unit, or the one unit all series with a unit share; empty
    // when they disagree.
    QString yUnit() const;
};

}  // namespace kestrava
