#pragma once
#include <QTableView>
#include <functional>
#include <unordered_set>

#include "SpeedTest/Views/History/HistoryTableModel.hpp"

class QMenu;

namespace kestrava {

// The history's table: several rows selectable, sorted by header clicks
// through the screen, Delete and a context menu ask the screen to delete.
class HistoryTable : public QTableView {
    Q_OBJECT
public:
    // Never taller than this: more rows scroll inside it, fewer take only
    // the room they need.
    static constexpr int heightLimit = 340;
    static constexpr int rowHeight = 30;

    explicit HistoryTable(QWidget* parent = nullptr);

    HistoryTableModel& rowsModel() { return model_; }
    // Keeps the selected ids that are still rows, and the scroll position.
    void setRows(std::vector<SpeedTestResult> rows, const std::unordered_set<Uuid>& selection);
    std::unordered_set<Uuid> selectedIds() const;
    void showSortIndicator(const HistorySort::Key& key);
    // The ids the context menu acts on for a click at `pos` (viewport coordinates).
    std::unordered_set<Uuid> idsForMenuAt(const QPoint& pos) const;
    QMenu* makeContextMenu(const std::unordered_set<Uuid>& ids, QWidget* parent);

signals:
    void selectionIdsChanged();
    void deletionRequested(const std::unordered_set<Uuid>& ids);
    void sortClicked(HistorySort::Column column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    void fitColumns();

    HistoryTableModel model_;
    bool restoring_ = false;
};

}  // namespace kestrava
