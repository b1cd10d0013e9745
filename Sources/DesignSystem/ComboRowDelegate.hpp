#pragma once
#include <QStyledItemDelegate>

namespace kestrava {

// The rows of a combo box's list: the design's row height (as the tables'),
// the item's symbol and text padded from the edges, and the chosen row a
// rounded selection fill with its symbol and text on it. Colours come from
// the list's palette when painting.
class ComboRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Between the list's edge and a row's fill, and between the fill and the text.
    static constexpr int inset = 4;
    static constexpr int padding = 8;
    // Between an item's symbol and its text.
    static constexpr int symbolGap = 6;
    // A row's height for text of `metrics`.
    static int rowHeight(const QFontMetrics& metrics);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The size the item's symbol is drawn at: the combo box's own, as on its closed face.
    QSize symbolSize(const QStyleOptionViewItem& option) const;
};

}  // namespace kestrava
