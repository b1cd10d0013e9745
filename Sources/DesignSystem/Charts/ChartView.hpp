#pragma once
#include "DesignSystem/Charts/ChartContent.hpp"

#include <QWidget>

namespace kestrava {

// A widget that paints one chart in its whole rectangle.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(ChartContent content = {}, QWidget* parent = nullptr);

    void setContent(ChartContent content);
    const ChartContent& content() const { return content_; }
    QSize sizeHint() const override { return {360, 200}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChartContent content_;
};

}  // namespace kestrava
