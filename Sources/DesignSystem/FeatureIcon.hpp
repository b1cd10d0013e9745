#pragma once
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/FeatureIconMetrics.hpp"

#include <QWidget>

namespace kestrava {

// The coloured square with a section's symbol. The widget is larger than the
// square by `margin()` on every side, the room its tinted shadow needs.
class FeatureIcon : public QWidget {
    Q_OBJECT
public:
    FeatureIcon(Feature feature, double size, QWidget* parent = nullptr);

    Feature feature() const { return feature_; }
    FeatureIconMetrics metrics() const { return FeatureIconMetrics::forSize(size_); }
    int margin() const;
    QRectF squareRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Feature feature_;
    double size_;
};

}  // namespace kestrava
