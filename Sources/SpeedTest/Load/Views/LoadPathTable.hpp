#pragma once
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"
#include "SpeedTest/Load/Views/LoadBandedTable.hpp"

namespace kestrava {

// The load path step by step: level, health bar and the five metrics, with
// an explanation under every step that is not simply fine. A narrow window
// wraps the metrics onto a second band, each step's level repeated.
class LoadPathTable : public LoadBandedTable {
    Q_OBJECT
public:
    explicit LoadPathTable(const LoadPath& path, QWidget* parent = nullptr);
};

}  // namespace kestrava
