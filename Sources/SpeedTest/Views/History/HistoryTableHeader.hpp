#pragma once
#include <QHeaderView>

namespace kestrava {

// The history table's column titles in the screens' own style: caption
// semibold in the secondary colour on the card, each aligned like its
// column's figures, a small triangle on the sorted column and a hairline
// below. Colours come from the palette at paint time.
class HistoryTableHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int height = 30;

    explicit HistoryTableHeader(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

}  // namespace kestrava
