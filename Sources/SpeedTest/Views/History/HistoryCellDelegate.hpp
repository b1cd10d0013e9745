#pragma once
#include <QStyledItemDelegate>

namespace kestrava {

// Draws one cell of the history table: the symbol of the test type or of the
// interface kind before its text, figures and dates with digits of equal
// width, the text elided only where the column is too narrow, and a selected
// row on the palette's selection fill with every figure, letter and symbol in
// its highlighted-text colour. Every colour is taken from the table's palette
// when the cell is painted.
class HistoryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The model's roles this delegate reads beside the display text.
    enum Role { symbolRole = Qt::UserRole + 1, toneRole, tabularRole };
    enum class Tone { primary, secondary, download, upload, quality };

    static constexpr int padding = 10;
    static constexpr int symbolSize = 14;
    static constexpr int symbolGap = 6;

    explicit HistoryCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The width the cell's content needs, symbol included.
    static int contentWidth(const QModelIndex& index, const QFont& font);
};

}  // namespace kestrava
