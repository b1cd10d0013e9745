#include "SpeedTest/Load/Views/LoadSidewaysScroll.hpp"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <algorithm>

namespace kestrava {

LoadSidewaysScroll::LoadSidewaysScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(content);
    // The strip shows the surface it stands on (setWidget turns the fill on).
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    content->installEventFilter(this);
    fitHeight();
}

QSize LoadSidewaysScroll::sizeHint() const {
    const QSize s = widget()->sizeHint();
    return {s.width(), height()};
}

QSize LoadSidewaysScroll::minimumSizeHint() const { return {0, height()}; }

void LoadSidewaysScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

bool LoadSidewaysScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) fitHeight();
    return QScrollArea::eventFilter(watched, event);
}

void LoadSidewaysScroll::fitHeight() {
    const int wanted = widget()->minimumSizeHint().width();
    const bool sideways = wanted > width();
    // The content is laid out at the wider of the strip and its own minimum; wrapped texts make it taller there.
    const int at = std::max(width(), wanted);
    const int content = widget()->hasHeightForWidth() ? widget()->heightForWidth(at) : widget()->sizeHint().height();
    const int h = content + (sideways ? horizontalScrollBar()->sizeHint().height() : 0);
    if (h != height()) setFixedHeight(h);
    // A content resized while its layout waited for its own turn keeps rows
    // placed for the old height, the last ones below the strip's foot.
    if (QLayout* l = widget()->layout(); l && l->geometry() != widget()->rect()) l->setGeometry(widget()->rect());
}

}  // namespace kestrava
