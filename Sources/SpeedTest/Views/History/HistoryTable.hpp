#pragma once
#include <QTableView>
#include <functional>
#include <unordered_set>
#include <vector>

#include "SpeedTest/Views/History/HistoryTableModel.hpp"

class QMenu;

namespace kestrava {

class HistoryDateColumn;
class HistoryTableHeader;

// The history's table: several rows selectable, sorted by header clicks
// through the screen, Delete and a context menu ask the screen to delete.
// It shows whole rows only: as many as it has, up to the room the page
// offers it and never fewer than `minimumRows`; more rows scroll inside it.
// Where its columns do not fit, the date stays at the left, the figures come
// right after it and the type, interface and target follow them, and the
// columns beside the date scroll sideways a whole column at a time: those in
// view are widened to fill it, so that no title or figure is ever cut at its
// edge, and every row still says which test it is.
class HistoryTable : public QTableView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr int minimumRows = 10;

    explicit HistoryTable(QWidget* parent = nullptr);

    // The height the page has for the table below its top edge.
    void setRoom(int height);
    // True while the figures come before the type, interface and target,
    // beside the date held at the left.
    bool figuresFirst() const { return figuresFirst_; }
    // The dates held at the left while the other columns scroll (shown then
    // only), and their title.
    HistoryDateColumn* dateColumn() const { return dates_; }
    HistoryTableHeader* dateTitle() const { return dateTitle_; }
    // The width a column's title and figures need.
    int neededWidth(HistorySort::Column column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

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
    void updateGeometries() override;

private:
    void fitHeight();
    void fitColumns();
    void placeColumns();
    void fillView();
    // The columns that scroll, by visual index, in their order on screen.
    std::vector<int> scrolling() const;
    // The sideways position at which the view is scrolled fully right.
    int lastLead() const;

    HistoryTableModel model_;
    QWidget* frame_ = nullptr;
    HistoryDateColumn* dates_ = nullptr;
    HistoryTableHeader* dateTitle_ = nullptr;
    bool restoring_ = false;
    bool figuresFirst_ = false;
    bool filling_ = false;
    int room_ = 0;
    int wantedHeight_ = 0;
    int needed_[HistorySort::columnCount] = {};
};

}  // namespace kestrava
