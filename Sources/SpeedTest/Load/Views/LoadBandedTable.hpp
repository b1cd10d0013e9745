#pragma once
#include <QWidget>
#include <functional>
#include <vector>

class QFrame;

namespace kestrava {

// A result table that wraps its columns, as a paragraph wraps its words, when
// the width it is given cannot hold them all side by side: each further band
// repeats the first column (what names the rows) under a header and a divider
// of its own, so every figure keeps its title, its row and its whole text. A
// header wraps inside its column before a column moves to another band, and
// the bands share the columns as evenly as they can. Notes under a row span
// the first band's columns after the first.
class LoadBandedTable : public QWidget {
    Q_OBJECT
public:
    // Makes the first column's cell of one row; called once for each band it is shown in.
    using KeyCell = std::function<QWidget*(QWidget* parent)>;

    LoadBandedTable(int columnSpacing, int rowSpacing, QWidget* parent = nullptr);

    // `cells` are the columns after the first, in order, one per column; the
    // header's set the number of columns. The cells become the table's children.
    void setHeader(KeyCell key, std::vector<QWidget*> cells);
    void addRow(KeyCell key, std::vector<QWidget*> cells);
    // Under the row added last.
    void addNote(QWidget* note);
    // Where the cells of a column stand in it (0 is the first); leading unless set.
    void setColumnAlignment(int column, Qt::Alignment alignment);

    // The columns after the first (numbered from 1) that each band holds at `width`.
    std::vector<std::vector<int>> bands(int width) const;
    int bandCount() const { return static_cast<int>(bands(width()).size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int bandSpacing = 14;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        KeyCell make;
        std::vector<QWidget*> keys;  // one per band shown so far
        std::vector<QWidget*> cells;
        QWidget* note = nullptr;
    };
    struct Band {
        std::vector<int> columns;  // indexes into the cells
        std::vector<int> widths;
    };
    struct Plan {
        int keyWidth = 0;
        std::vector<Band> bands;
    };

    // What a place in the laid-out table holds: a row's cell or note (row -1
    // is the header), the first column's cell of a row in a band, a band's divider.
    struct Slot {
        enum class Kind { cell, key, note, divider } kind;
        int row = -1;
        int column = 0;
        std::size_t band = 0;
    };
    using Place = std::function<void(const Slot&, const QRect&)>;

    Plan plan(int width) const;
    // The height the table takes at `width`; tells `place` where each part goes.
    int layOut(int width, const Place& place) const;
    void arrange();
    QWidget* key(Row& row, std::size_t band);
    QFrame* divider(std::size_t band);
    int columnCount() const { return static_cast<int>(header_.cells.size()); }
    Qt::Alignment alignment(int column) const;

    int columnSpacing_;
    int rowSpacing_;
    Row header_;
    std::vector<Row> rows_;
    std::vector<QFrame*> dividers_;
    std::vector<Qt::Alignment> alignments_;
};

}  // namespace kestrava
