#pragma once
#include <QWidget>

#include "SpeedTest/Load/Charts/Logic/LoadChartModel.hpp"

namespace kestrava {

// A widget that paints one load chart model; 150 points high by default.
class LoadChartView : public QWidget {
    Q_OBJECT
public:
    explicit LoadChartView(LoadChartModel model = {}, QWidget* parent = nullptr);

    void setModel(LoadChartModel model);
    const LoadChartModel& model() const { return model_; }
    QSize sizeHint() const override { return {480, 150}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LoadChartModel model_;
};

}  // namespace kestrava
