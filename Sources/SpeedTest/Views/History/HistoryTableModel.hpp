#pragma once
#include <QAbstractTableModel>
#include <vector>

#include "SpeedTest/Results/SpeedTestResult.hpp"
#include "SpeedTest/Views/History/Logic/HistorySort.hpp"

namespace kestrava {

// The rows of the history table, already filtered and sorted by the screen.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryTableModel(QObject* parent = nullptr);

    void setRows(std::vector<SpeedTestResult> rows);
    const std::vector<SpeedTestResult>& rows() const { return rows_; }
    int rowOf(const Uuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString title(HistorySort::Column column);
    static QString text(const SpeedTestResult& r, HistorySort::Column column);
    // The symbol drawn before a cell's text: the test type's, the interface kind's.
    static QString symbol(const SpeedTestResult& r, HistorySort::Column column);
    static int alignment(HistorySort::Column column);
    static constexpr int minimumWidths[HistorySort::columnCount] = {120, 90, 100, 100, 80, 80, 55, 55, 70, 55};

private:
    std::vector<SpeedTestResult> rows_;
};

}  // namespace kestrava
