#pragma once
#include <QWidget>
#include <vector>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

namespace kestrava {

// "No uso normal": the figures measured before the load, on a faint green
// box. Hidden when there is nothing to show.
class LoadNormalUsePanel : public QWidget {
    Q_OBJECT
public:
    explicit LoadNormalUsePanel(const std::vector<LoadAnalysis::NormalUseItem>& items, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kestrava
