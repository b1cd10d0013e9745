#pragma once
#include <QColor>
#include <QWidget>

namespace kestrava {

// The thin determinate progress bar of the cards: a share of a rounded track
// filled in a tint.
class ProgressTrack : public QWidget {
public:
    explicit ProgressTrack(QColor tint, QWidget* parent = nullptr);

    // value / total held to 0...1; a total of 0 or less counts as 1.
    void setProgress(double value, double total = 1);
    double fraction() const { return fraction_; }
    void setTint(QColor tint);
    QColor tint() const { return tint_; }

    QSize sizeHint() const override { return {120, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor tint_;
    double fraction_ = 0;
};

}  // namespace kestrava
