#include "DesignSystem/Charts/ChartView.hpp"

#include "DesignSystem/Charts/ChartPainter.hpp"

#include <QPainter>

namespace kestrava {

ChartView::ChartView(ChartContent content, QWidget* parent) : QWidget(parent), content_(std::move(content)) {
    setAccessibleName(content_.accessibleName);
}

void ChartView::setContent(ChartContent content) {
    content_ = std::move(content);
    setAccessibleName(content_.accessibleName);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ChartPainter(content_, palette()).paint(painter, QRectF(rect()));
}

}  // namespace kestrava
