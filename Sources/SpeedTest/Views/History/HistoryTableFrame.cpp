#include "SpeedTest/Views/History/HistoryTableFrame.hpp"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

HistoryTableFrame::HistoryTableFrame(QWidget* table) : QWidget(table) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    table->installEventFilter(this);
    for (QObject* child : table->children())
        if (child != this && child->isWidgetType()) child->installEventFilter(this);
    setGeometry(table->rect());
    raise();
}

bool HistoryTableFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child != this && child->isWidgetType()) child->installEventFilter(this);
        }
        if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) {
            setGeometry(parentWidget()->rect());
            raise();
        }
    } else if (event->type() == QEvent::ZOrderChange && watched->parent() == parentWidget()) {
        // The table raises its scroll bars' holders when it lays them out
        // again (a scroll, a new look): the corners stay over them.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryTableFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = DS::Radius::card;
    const QRectF bounds = QRectF(rect());
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    // The page's own background, as the window shows it now.
    p.fillPath(outside.subtracted(shape), Theme::windowBackground(palette()));
    p.setPen(QPen(DS::cardStroke(palette()), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
}

}  // namespace kestrava
