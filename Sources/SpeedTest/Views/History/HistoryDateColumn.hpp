#pragma once
#include <QHeaderView>

class QTableView;

namespace kestrava {

// The dates of the history table's rows, held at its left while the other
// columns scroll sideways, so that every row still says which test it is.
// It is the table's row header: it follows the rows up and down, a click
// selects its row as a click on a cell does, the wheel scrolls the table,
// and each date is drawn by the table's own cell delegate, selected and
// hovered like the cells beside it.
class HistoryDateColumn : public QHeaderView {
    Q_OBJECT
public:
    HistoryDateColumn(QTableView* table, int column);

    void setColumnWidth(int width);
    int columnWidth() const { return width_; }
    int hoveredRow() const { return hovered_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void hover(int row);

    QTableView* table_;
    int column_;
    int width_ = 0;
    int hovered_ = -1;
};

}  // namespace kestrava
