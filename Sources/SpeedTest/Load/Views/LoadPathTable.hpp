#pragma once
#include <QWidget>

#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"

namespace kestrava {

// The load path step by step: level, health bar and the five metrics, with
// an explanation under every step that is not simply fine.
class LoadPathTable : public QWidget {
    Q_OBJECT
public:
    explicit LoadPathTable(const LoadPath& path, QWidget* parent = nullptr);
};

}  // namespace kestrava
