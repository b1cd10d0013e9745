#pragma once
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace kestrava {

// Gives a button the design system's prominent look filled with the load
// section's tint instead of the accent, set again whenever the palette
// around the button changes.
class LoadTintedButton : public QObject {
public:
    static void apply(QAbstractButton& button);
    // The style sheet under the palette of what is around the button.
    static QString sheet(const QAbstractButton& button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LoadTintedButton(QAbstractButton& button);
    void watchParent();
    void refresh();

    QPointer<QAbstractButton> button_;
    QPointer<QWidget> parent_;
};

}  // namespace kestrava
