#include "SpeedTest/Views/History/HistoryTableHeader.hpp"

#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

namespace {
constexpr int padding = 10;
constexpr double markWidth = 7;
constexpr double markGap = 4;
}  // namespace

HistoryTableHeader::HistoryTableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    setHighlightSections(false);
    setFixedHeight(height);
}

QSize HistoryTableHeader::sizeHint() const { return {QHeaderView::sizeHint().width(), height}; }

QSize HistoryTableHeader::sectionSizeFromContents(int logicalIndex) const {
    const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const int text = fontMetrics().horizontalAdvance(title);
    return {text + 2 * padding + static_cast<int>(markWidth + markGap), height};
}

void HistoryTableHeader::paintEvent(QPaintEvent* event) {
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), DS::cardFill(palette()));
    }
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    p.setPen(QPen(Theme::separator(palette()), 1));
    p.drawLine(QPointF(0, viewport()->height() - 0.5), QPointF(viewport()->width(), viewport()->height() - 0.5));
}

void HistoryTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!model()) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QString title = model()->headerData(logicalIndex, orientation()).toString();
    const auto align = Qt::Alignment(model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole).toInt());
    const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
    const QColor ink = Theme::secondary(palette());
    painter->setFont(font());
    painter->setPen(ink);

    QRect area = rect.adjusted(padding, 0, -padding, 0);
    const int reserve = sorted ? static_cast<int>(markWidth + markGap) : 0;
    const bool trailing = align.testFlag(Qt::AlignRight);
    QRect textArea = trailing ? area.adjusted(reserve, 0, 0, 0) : area.adjusted(0, 0, -reserve, 0);
    const QString shown = fontMetrics().elidedText(title, Qt::ElideRight, textArea.width());
    painter->drawText(textArea, static_cast<int>((trailing ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter),
                      shown);
    if (sorted) {
        // The mark sits before a trailing title and after a leading one.
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        const double x =
            trailing ? textArea.right() - textWidth - markGap - markWidth : textArea.left() + textWidth + markGap;
        const double cy = rect.center().y() + 0.5;
        const bool ascending = sortIndicatorOrder() == Qt::AscendingOrder;
        QPainterPath mark;
        if (ascending) {
            mark.moveTo(x, cy + 2);
            mark.lineTo(x + markWidth, cy + 2);
            mark.lineTo(x + markWidth / 2, cy - 2.5);
        } else {
            mark.moveTo(x, cy - 2);
            mark.lineTo(x + markWidth, cy - 2);
            mark.lineTo(x + markWidth / 2, cy + 2.5);
        }
        mark.closeSubpath();
        painter->fillPath(mark, ink);
    }
    painter->restore();
}

}  // namespace kestrava
