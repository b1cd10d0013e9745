#pragma once
#include <QWidget>
#include <vector>

#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"

class QLabel;

namespace kestrava {

class LoadBandedTable;

// The speed each direction held during the test against the speed before
// and the request, with a footnote on the two less obvious columns.
class LoadSpeedTable : public QWidget {
    Q_OBJECT
public:
    explicit LoadSpeedTable(const std::vector<LoadRateStats>& rates, QWidget* parent = nullptr);

    // The "Sustentado" cell of a row (0 is the first direction).
    QLabel* sustainedCell(int row) const;
    LoadBandedTable* table() const { return table_; }

private:
    LoadBandedTable* table_;
    std::vector<QLabel*> sustained_;
};

}  // namespace kestrava
