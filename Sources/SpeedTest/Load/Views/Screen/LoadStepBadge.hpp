#pragma once
#include <QWidget>

namespace kestrava {

// A step's number, white and bold, on an 18-point circle of the load tint; a
// finished step shows a white check on the excellent colour instead.
class LoadStepBadge : public QWidget {
    Q_OBJECT
public:
    explicit LoadStepBadge(int number, QWidget* parent = nullptr);
    void setDone(bool done);
    bool isDone() const { return done_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int number_;
    bool done_ = false;
};

}  // namespace kestrava
