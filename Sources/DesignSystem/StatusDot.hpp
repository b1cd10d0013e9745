#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace kestrava {

// An 8-point dot in a 14-point frame; while pulsing, a halo grows and fades
// out behind it, over and over.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    StatusDot(QColor color, bool pulsing, QWidget* parent = nullptr);

    void setColor(QColor color);
    void setPulsing(bool pulsing);
    bool isPulsing() const { return pulsing_; }
    // Set once the dot came on screen while pulsing.
    bool animate() const { return animate_; }
    // The halo as drawn now: scale about the centre and opacity.
    double haloScale() const;
    double haloOpacity() const;

    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QColor color_;
    bool pulsing_;
    bool animate_ = false;
    double progress_ = 0;  // 0 at scale 0.6 / opacity 1, 1 at scale 1.25 / opacity 0
    QVariantAnimation halo_;
};

}  // namespace kestrava
