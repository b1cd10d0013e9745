#pragma once
#include "DesignSystem/Charts/ChartSpec.hpp"

#include <QWidget>

namespace kestrava {

// A widget that paints one chart in its whole rectangle.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(ChartSpec spec = {}, QWidget* parent = nullptr);

    void setSpec(ChartSpec spec);
    const ChartSpec& spec() const { return spec_; }
    QSize sizeHint() const override { return {360, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChartSpec spec_;
};

}  // namespace kestrava
