#include "SpeedTest/Views/Probe/Popover.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/PopupAppearance.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

Popover::Popover(QWidget* anchor) : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

QPoint Popover::placement(const QRect& anchor, const QSize& size, const QRect& screen) {
    int x = anchor.left();
    int y = anchor.bottom() + 1 + 4;
    if (y + size.height() > screen.bottom() + 1) y = anchor.top() - 4 - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void Popover::present() {
    adjustSize();
    place();
    // A window of its own: it takes the look of the window it opens from.
    PopupAppearance::follow(*this);
    show();
    setFocus(Qt::PopupFocusReason);
}

void Popover::place() {
    const QRect anchor(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const QScreen* screen = anchor_->screen() ? anchor_->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(4096, 4096));
    move(placement(anchor, size(), room));
}

void Popover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Theme::windowBackground(palette()));
    p.setPen(Theme::popupEdge(palette()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kestrava
