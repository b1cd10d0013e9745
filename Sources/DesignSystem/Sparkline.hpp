#pragma once
#include "DesignSystem/Logic/SparklineScale.hpp"

#include <QColor>
#include <QWidget>
#include <optional>
#include <vector>

namespace kestrava {

// A small chart of a series; a missing value shows as a red rule (a gap).
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<std::optional<double>> values, QColor tint, bool baselineZero = false,
              QWidget* parent = nullptr);

    void setValues(std::vector<std::optional<double>> values);
    SparklineScale scale() const { return SparklineScale::compute(values_, baselineZero_); }
    // Where a value lies in the widget.
    QPointF pointFor(double x, double y) const;

    QSize sizeHint() const override { return {160, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<std::optional<double>> values_;
    QColor tint_;
    bool baselineZero_;
};

}  // namespace kestrava
