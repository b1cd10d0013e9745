#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <vector>

namespace kestrava::test {

// Serves the event loop until the layout of `root`'s window holds still: the
// display server has answered every request (a resize goes through it) and a
// few passes in a row move or resize no widget. A change made just before
// (a key, a model's news) posts its relayout for a later pass; one pass on a
// quiet machine, more on a busy one, never a different result. False when the
// window still moves after `limit`.
inline bool settleLayout(QWidget& root, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QWidget* window = root.window();
    const auto shape = [window] {
        std::vector<QRect> all{window->geometry()};
        for (const QWidget* w : window->findChildren<QWidget*>())
            all.push_back(w->isVisible() ? QRect(w->mapTo(window, QPoint(0, 0)), w->size()) : QRect());
        return all;
    };
    QElapsedTimer clock;
    clock.start();
    auto last = shape();
    for (int still = 0; still < 3;) {
        if (clock.elapsed() > limit.count()) return false;
        QGuiApplication::sync();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto now = shape();
        still = now == last ? still + 1 : 0;
        last = std::move(now);
    }
    return true;
}

}  // namespace kestrava::test
