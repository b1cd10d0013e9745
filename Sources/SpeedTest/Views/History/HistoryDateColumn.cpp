#include "SpeedTest/Views/History/HistoryDateColumn.hpp"

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWheelEvent>

namespace kestrava {

HistoryDateColumn::HistoryDateColumn(QTableView* table, int column)
    : QHeaderView(Qt::Vertical, table), table_(table), column_(column) {
    // Pressed, a date selects its row (the table listens to the presses).
    setSectionsClickable(true);
    setHighlightSections(false);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void HistoryDateColumn::setColumnWidth(int width) {
    if (width == width_) return;
    width_ = width;
    updateGeometry();
}

QSize HistoryDateColumn::sizeHint() const { return {width_, 0}; }

void HistoryDateColumn::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // The rows' own fill, as the cells beside the dates have it now.
    const QWidget* rows = table_->viewport();
    p.fillRect(event->rect(), rows->palette().color(rows->backgroundRole()));
    if (!model() || count() == 0) return;
    int first = visualIndexAt(event->rect().top());
    int last = visualIndexAt(event->rect().bottom());
    if (first < 0) first = 0;
    if (last < 0) last = count() - 1;
    for (int v = first; v <= last; ++v) {
        const int row = logicalIndex(v);
        if (isSectionHidden(row)) continue;
        paintSection(&p, QRect(0, sectionViewportPosition(row), viewport()->width(), sectionSize(row)), row);
    }
}

void HistoryDateColumn::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!table_->model() || !table_->itemDelegate()) return;
    const QModelIndex index = table_->model()->index(logicalIndex, column_);
    // As the table draws a cell of the row: its palette, focus and selection.
    QStyleOptionViewItem option;
    option.initFrom(table_);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.rect = rect;
    option.widget = table_;
    option.font = table_->font();
    option.showDecorationSelected = true;
    if (table_->selectionModel() && table_->selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (logicalIndex == hovered_) option.state |= QStyle::State_MouseOver;
    painter->save();
    table_->itemDelegate()->paint(painter, option, index);
    painter->restore();
}

void HistoryDateColumn::mousePressEvent(QMouseEvent* event) {
    // The keys then act on the rows, as after a click on a cell.
    table_->setFocus(Qt::MouseFocusReason);
    QHeaderView::mousePressEvent(event);
}

void HistoryDateColumn::mouseMoveEvent(QMouseEvent* event) {
    hover(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

void HistoryDateColumn::leaveEvent(QEvent* event) {
    hover(-1);
    QHeaderView::leaveEvent(event);
}

void HistoryDateColumn::hover(int row) {
    if (row == hovered_) return;
    hovered_ = row;
    viewport()->update();
}

// The wheel and the context menu act on the table, as over its cells.
void HistoryDateColumn::wheelEvent(QWheelEvent* event) {
    QWidget* rows = table_->viewport();
    QWheelEvent forwarded(rows->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                          event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                          event->source());
    QCoreApplication::sendEvent(rows, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

void HistoryDateColumn::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* rows = table_->viewport();
    QContextMenuEvent forwarded(event->reason(), rows->mapFromGlobal(event->globalPos()), event->globalPos(),
                                event->modifiers());
    QCoreApplication::sendEvent(rows, &forwarded);
    event->setAccepted(forwarded.isAccepted());
}

}  // namespace kestrava
