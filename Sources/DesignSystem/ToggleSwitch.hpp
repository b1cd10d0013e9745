#pragma once
#include <QAbstractButton>

namespace kestrava {

// The small on/off switch of the login-item rows. It only asks: the owner
// sets the shown state back from what the model reports.
class ToggleSwitch : public QAbstractButton {
public:
    explicit ToggleSwitch(const QString& accessibleLabel, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 24}; }  // the track and room for the focus ring

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace kestrava
