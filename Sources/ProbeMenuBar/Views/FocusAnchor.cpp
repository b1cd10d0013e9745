#include "ProbeMenuBar/Views/FocusAnchor.hpp"

#include "DesignSystem/ReadingOrder.hpp"

#include <QApplication>
#include <algorithm>
#include <vector>

namespace kestrava {

FocusAnchor::FocusAnchor(QWidget& root) : QObject(&root), root_(root) {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        QObject::connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!redrawing_) remember(now);
        });
}

bool FocusAnchor::usable(const QWidget* widget, const QWidget& root) {
    return widget && widget->isVisibleTo(&root) && widget->isEnabled();
}

void FocusAnchor::remember(QWidget* now) {
    if (!now || !root_.isAncestorOf(now)) return;
    // The window coming active hands back the focus we placed: not a move.
    if (index_ < 0 && placedFirst_ && now == placed_) return;
    const std::vector<QWidget*> order = ReadingOrder::focusable(root_);
    const auto at = std::find(order.begin(), order.end(), now);
    if (at == order.end()) return;
    anchor_ = now;
    index_ = static_cast<int>(at - order.begin());
}

void FocusAnchor::reset() {
    anchor_ = nullptr;
    index_ = -1;
    placedFirst_ = false;
    placed_ = nullptr;
}

// Only while the keyboard is in this view (or nowhere in its window).
bool FocusAnchor::keyboardHere() const {
    QWidget* focus = root_.window()->focusWidget();
    return !focus || focus == root_.window() || focus == &root_ || root_.isAncestorOf(focus);
}

void FocusAnchor::endRedraw() {
    redrawing_ = false;
    if (!root_.isVisible() || !keyboardHere()) return;
    if (index_ < 0) {
        // Widgets new to a shown layout become visible a turn later: pick
        // the first one then.
        if (placedFirst_)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (index_ < 0 && placedFirst_ && root_.isVisible() && keyboardHere()) focusFirst();
                },
                Qt::QueuedConnection);
        return;
    }
    const std::vector<QWidget*> order = ReadingOrder::focusable(root_);
    QWidget* target = nullptr;
    if (usable(anchor_, root_)) {
        target = anchor_;
    } else if (!order.empty()) {
        // What followed it takes its place; at the end, what came before.
        const int from = std::min(index_, static_cast<int>(order.size()) - 1);
        for (int i = from; i < static_cast<int>(order.size()) && !target; ++i)
            if (usable(order[static_cast<std::size_t>(i)], root_)) target = order[static_cast<std::size_t>(i)];
        for (int i = from - 1; i >= 0 && !target; --i)
            if (usable(order[static_cast<std::size_t>(i)], root_)) target = order[static_cast<std::size_t>(i)];
    }
    if (target && !target->hasFocus()) {
        redrawing_ = true;  // a move of ours is not the user's
        target->setFocus(Qt::TabFocusReason);
        redrawing_ = false;
    }
}

void FocusAnchor::focusFirst() {
    for (QWidget* widget : ReadingOrder::focusable(root_))
        if (usable(widget, root_)) {
            placedFirst_ = true;
            placed_ = widget;
            if (widget->hasFocus()) return;
            const bool wasRedrawing = redrawing_;
            redrawing_ = true;  // our choice, not the user's place
            widget->setFocus(Qt::TabFocusReason);
            redrawing_ = wasRedrawing;
            return;
        }
}

}  // namespace kestrava
