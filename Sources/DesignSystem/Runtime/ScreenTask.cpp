#include "DesignSystem/Runtime/ScreenTask.hpp"

#include <QEvent>
#include <QTimer>

namespace kestrava {

bool ScreenTask::Run::isCancelled() const {
    auto current = current_.lock();
    return !current || *current != generation_;
}

void ScreenTask::Run::sleep(std::chrono::milliseconds delay, std::function<void(Run)> then) const {
    if (isCancelled()) return;
    // The timer belongs to the task, so it dies with it.
    QTimer::singleShot(delay, context_, [run = *this, then = std::move(then)] {
        if (!run.isCancelled()) then(run);
    });
}

ScreenTask::ScreenTask(QObject& screen, Body body) : QObject(&screen), body_(std::move(body)) {
    screen.installEventFilter(this);
}

ScreenTask::~ScreenTask() { cancel(); }

void ScreenTask::setKey(std::optional<std::string> key) {
    if (key == key_) return;
    key_ = std::move(key);
    if (active_) {
        cancel();
        start();
    }
}

bool ScreenTask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Show && !active_) start();
        if (event->type() == QEvent::Hide && active_) cancel();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenTask::start() {
    active_ = true;
    ++starts_;
    const int generation = ++*current_;
    if (body_) body_(Run(current_, generation, this));
}

void ScreenTask::cancel() {
    active_ = false;
    ++*current_;
}

}  // namespace kestrava
