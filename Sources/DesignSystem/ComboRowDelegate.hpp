#pragma once
#include <QStyledItemDelegate>

namespace kestrava {

// The rows of a combo box's list: the design's row height (as the tables'),
// text padded from the edges, and the chosen row a rounded selection fill
// with its text on it. Colours come from the list's palette when painting.
class ComboRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Between the list's edge and a row's fill, and between the fill and the text.
    static constexpr int inset = 4;
    static constexpr int padding = 8;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kestrava
