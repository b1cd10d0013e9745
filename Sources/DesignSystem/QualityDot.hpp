#pragma once
#include "LanCore/Formatting/Quality.hpp"

#include <QWidget>

namespace kestrava {

// An 8-point dot in a grade's colour; tooltip and accessibility name: the grade.
class QualityDot : public QWidget {
    Q_OBJECT
public:
    explicit QualityDot(Quality quality, QWidget* parent = nullptr);
    Quality quality() const { return quality_; }
    void setQuality(Quality quality);
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Quality quality_;
};

}  // namespace kestrava
