#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace kestrava {

// The indeterminate progress indicator: an arc that turns while shown (a
// still arc when motion is off, so renders are stable).
class ActivitySpinner : public QWidget {
public:
    // diameter: 10 for the mini size, 16 for the small one.
    explicit ActivitySpinner(int diameter, QWidget* parent = nullptr);

    int diameter() const { return diameter_; }
    bool isSpinning() const { return turning_.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int diameter_;
    double angle_ = 0;
    QVariantAnimation turning_;
};

}  // namespace kestrava
