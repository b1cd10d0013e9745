#pragma once
// Waits on a condition while the Qt event loop runs, up to a generous bound.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace kestrava::testing {

template <class Condition>
bool waitFor(Condition condition, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace kestrava::testing
