#pragma once
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace kestrava::test {

// Presses Tab (on the focused widget, or on `window` while nothing has the
// focus) until `target` has the focus; false after `limit` presses.
inline bool tabTo(QWidget& window, const QWidget* target, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() == target) return true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

}  // namespace kestrava::test
