#pragma once
#include <QColor>
#include <QWidget>

namespace kestrava {

// A small determinate circular progress indicator.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(double value, QColor tint, int diameter, QWidget* parent = nullptr);
    double value() const { return value_; }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    QColor tint_;
    int diameter_;
};

}  // namespace kestrava
