#pragma once
#include <QColor>
#include <QWidget>

namespace kestrava {

// Four bars of growing height, as many filled as the level.
class SignalBars : public QWidget {
    Q_OBJECT
public:
    SignalBars(int level, QColor tint, QWidget* parent = nullptr);
    // From an RSSI in dBm, tinted with the grade of the level.
    static SignalBars* fromRSSI(double dBm, QWidget* parent = nullptr);

    int level() const { return level_; }
    QColor tint() const { return tint_; }
    QSize sizeHint() const override { return {4 * 4 + 3 * 2, 14}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int level_;
    QColor tint_;
};

}  // namespace kestrava
