#pragma once
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kestrava {

// A screen's background task on the main thread: it starts when the screen is
// shown, is cancelled when the screen is hidden or destroyed, and starts anew
// when its key changes. The body runs at once on start and continues in steps
// it schedules with Run::sleep; a step of a cancelled run never runs.
class ScreenTask : public QObject {
public:
    class Run {
    public:
        bool isCancelled() const;
        // Calls `then` after `delay` on the main thread, unless the run was
        // cancelled by then.
        void sleep(std::chrono::milliseconds delay, std::function<void(Run)> then) const;
        int generation() const { return generation_; }

    private:
        friend class ScreenTask;
        Run(std::weak_ptr<int> current, int generation, QObject* timerContext)
            : current_(std::move(current)), generation_(generation), context_(timerContext) {}
        std::weak_ptr<int> current_;
        int generation_;
        QObject* context_;
    };
    using Body = std::function<void(Run)>;

    // Follows `screen`'s show and hide events; it is a child of the screen, so
    // it goes with it.
    ScreenTask(QObject& screen, Body body);
    ~ScreenTask() override;

    // A new key restarts a running task; while hidden it is only stored.
    void setKey(std::optional<std::string> key);
    const std::optional<std::string>& key() const { return key_; }
    bool isActive() const { return active_; }
    // Runs begun so far.
    int starts() const { return starts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start();
    void cancel();

    Body body_;
    std::optional<std::string> key_;
    std::shared_ptr<int> current_ = std::make_shared<int>(0);
    bool active_ = false;
    int starts_ = 0;
};

}  // namespace kestrava
