#include "DesignSystem/Runtime/QtMainExecutor.hpp"

#include <QMetaObject>
#include <QTimer>

namespace kestrava {

QtMainExecutor::QtMainExecutor() : context_(new QObject) {}

QtMainExecutor::~QtMainExecutor() { delete context_; }

void QtMainExecutor::post(Job job) {
    QMetaObject::invokeMethod(
        context_, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(Duration delay, Job job) {
    QObject* context = context_;
    // The timer has to be made on the main thread, whichever thread asks.
    QMetaObject::invokeMethod(
        context,
        [context, delay, job = std::move(job)] {
            QTimer::singleShot(std::chrono::milliseconds(std::max<Duration::rep>(delay.count(), 0)), context,
                               [job] { job(); });
        },
        Qt::QueuedConnection);
}

}  // namespace kestrava
