#include "SpeedTest/Load/Views/LoadChartView.hpp"

#include <QPainter>
#include <utility>

#include "SpeedTest/Load/Charts/LoadChartPainter.hpp"

namespace kestrava {

LoadChartView::LoadChartView(LoadChartModel model, QWidget* parent) : QWidget(parent) { setModel(std::move(model)); }

void LoadChartView::setModel(LoadChartModel model) {
    model_ = std::move(model);
    setAccessibleName(QString::fromStdString(model_.accessibleName));
    update();
}

void LoadChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    LoadChartPainter(model_, palette()).paint(p, QRectF(rect()));
}

}  // namespace kestrava
