#pragma once
#include <QWidget>

namespace kestrava {

// A step's number, white and bold, in an 18-point circle of the LAN tint.
class StepNumber : public QWidget {
    Q_OBJECT
public:
    explicit StepNumber(int number, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int number_;
};

}  // namespace kestrava
