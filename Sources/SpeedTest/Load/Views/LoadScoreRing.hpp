#pragma once
#include <QWidget>

#include "SpeedTest/Load/Views/Logic/LoadScoreRingPresenter.hpp"

class QPainter;
class QVariantAnimation;

namespace kestrava {

// The stability score as a ring in the grade's colour, the number and "%"
// in the middle and a short word under it. The arc sweeps up to the score.
class LoadScoreRing : public QWidget {
    Q_OBJECT
public:
    LoadScoreRing(int score, LoadAnalysis::Grade grade, double size, QString label, QWidget* parent = nullptr);

    void setScore(int score, LoadAnalysis::Grade grade);
    // The percentage the arc covers now.
    double shown() const { return shown_; }
    QSize sizeHint() const override;

    // Draws a ring in `rect` (a square of the presenter's size) with the arc
    // at `shown` percent; used by the widget and the report's images.
    static void paint(QPainter& painter, const QRectF& rect, const LoadScoreRingPresenter& ring, double shown,
                      const QPalette& palette);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void animateTo(double target, int milliseconds);

    LoadScoreRingPresenter ring_;
    double shown_ = 0;
    bool appeared_ = false;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace kestrava
