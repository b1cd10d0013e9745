#pragma once
#include <QWidget>

#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"

namespace kestrava {

// One finding: the kind's symbol, its title, detail and recommendation.
class LoadFindingRow : public QWidget {
    Q_OBJECT
public:
    explicit LoadFindingRow(const LoadAnalysis::Finding& finding, QWidget* parent = nullptr);
};

}  // namespace kestrava
