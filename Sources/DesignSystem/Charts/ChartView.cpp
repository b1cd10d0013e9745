#include "DesignSystem/Charts/ChartView.hpp"

#include "DesignSystem/Charts/ChartPainter.hpp"

#include <QPainter>

namespace kestrava {

ChartView::ChartView(ChartSpec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
    setAccessibleName(spec_.accessibleName);
}

void ChartView::setSpec(ChartSpec spec) {
    spec_ = std::move(spec);
    setAccessibleName(spec_.accessibleName);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChartPainter(spec_, palette()).paint(painter, QRectF(rect()));
}

}  // namespace kestrava
