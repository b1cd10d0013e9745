#include "SpeedTest/Views/History/HistoryTable.hpp"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include "SpeedTest/Views/History/HistoryCellDelegate.hpp"
#include "SpeedTest/Views/History/HistoryTableFrame.hpp"
#include "SpeedTest/Views/History/HistoryTableHeader.hpp"

namespace kestrava {

HistoryTable::HistoryTable(QWidget* parent) : QTableView(parent) {
    setHorizontalHeader(new HistoryTableHeader(this));
    setModel(&model_);
    setItemDelegate(new HistoryCellDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    // Tab leaves the table for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    auto* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The target takes the room left over; the others keep their width.
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(55);
    header->setSectionResizeMode(static_cast<int>(HistorySort::Column::target), QHeaderView::Stretch);
    for (int c = 0; c < HistorySort::columnCount; ++c) header->resizeSection(c, HistoryTableModel::idealWidths[c]);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { emit sortClicked(static_cast<HistorySort::Column>(section)); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!restoring_) emit selectionIdsChanged();
    });
    new HistoryTableFrame(this);
    fitHeight();
}

void HistoryTable::fitHeight() {
    // Room for every row and the horizontal bar when the columns overflow.
    const int rows = std::max(model_.rowCount(), 1);
    int wanted = HistoryTableHeader::height + rows * rowHeight + 2;
    if (horizontalScrollBar()->isVisible() || horizontalHeader()->length() > viewport()->width())
        wanted += horizontalScrollBar()->sizeHint().height();
    setFixedHeight(std::min(wanted, heightLimit));
}

void HistoryTable::fitColumns() {
    // Each column at least as wide as its ideal and as its widest figure, so
    // that numbers are never cut; a sample of rows is enough for the width.
    auto* header = horizontalHeader();
    const int sample = std::min(model_.rowCount(), 100);
    for (int c = 0; c < HistorySort::columnCount; ++c) {
        if (c == static_cast<int>(HistorySort::Column::target)) continue;
        int width = std::max(HistoryTableModel::idealWidths[c], header->sectionSizeHint(c));
        for (int row = 0; row < sample; ++row) {
            const QModelIndex index = model_.index(row, c);
            const QVariant font = index.data(Qt::FontRole);
            width = std::max(width, HistoryCellDelegate::contentWidth(
                                        index, font.canConvert<QFont>() ? font.value<QFont>() : this->font()));
        }
        header->resizeSection(c, width);
    }
}

void HistoryTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitHeight();
}

void HistoryTable::setRows(std::vector<SpeedTestResult> rows, const std::unordered_set<Uuid>& selection) {
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    restoring_ = true;
    model_.setRows(std::move(rows));
    QItemSelection kept;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (selection.contains(model_.rows()[static_cast<std::size_t>(row)].id()))
            kept.select(model_.index(row, 0), model_.index(row, HistorySort::columnCount - 1));
    selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
    restoring_ = false;
    fitColumns();
    fitHeight();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

std::unordered_set<Uuid> HistoryTable::selectedIds() const {
    std::unordered_set<Uuid> ids;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        ids.insert(model_.rows()[static_cast<std::size_t>(index.row())].id());
    return ids;
}

void HistoryTable::showSortIndicator(const HistorySort::Key& key) {
    horizontalHeader()->setSortIndicator(static_cast<int>(key.column),
                                         key.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::unordered_set<Uuid> HistoryTable::idsForMenuAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return {};
    const Uuid id = model_.rows()[static_cast<std::size_t>(index.row())].id();
    auto selected = selectedIds();
    // A click on a selected row acts on the whole selection.
    if (selected.contains(id)) return selected;
    return {id};
}

QMenu* HistoryTable::makeContextMenu(const std::unordered_set<Uuid>& ids, QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto* remove = menu->addAction(QStringLiteral("Apagar…"));
    remove->setEnabled(!ids.empty());
    connect(remove, &QAction::triggered, this, [this, ids] { emit deletionRequested(ids); });
    return menu;
}

void HistoryTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const auto ids = selectedIds();
        if (!ids.empty()) emit deletionRequested(ids);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void HistoryTable::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = makeContextMenu(idsForMenuAt(viewport()->mapFrom(this, event->pos())), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kestrava
