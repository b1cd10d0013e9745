#pragma once
#include <QColor>
#include <QPushButton>
#include <functional>

class QShortcut;

namespace kestrava {

// The one start/stop button of every speed test: starts when idle, stops while
// a test runs (always allowed), with Ctrl+R in its window.
class SpeedStartButton : public QPushButton {
public:
    SpeedStartButton(QString title, QColor tint, std::function<void()> start, std::function<void()> stop,
                     bool compact = false, QWidget* parent = nullptr);

    void setState(bool isRunning, bool disabled);
    bool isRunning() const { return running_; }
    // Start or stop, as a click does.
    void trigger();

private:
    void restyle();

    QString title_;
    QColor tint_;
    std::function<void()> start_;
    std::function<void()> stop_;
    bool compact_;
    bool running_ = false;
    bool disabledWhenIdle_ = false;
    QShortcut* shortcut_;
};

}  // namespace kestrava
