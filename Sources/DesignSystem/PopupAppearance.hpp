#pragma once
#include <QObject>

class QWidget;

namespace kestrava {

// Pop-ups (menus, popovers, combo-box lists) are windows of their own and do
// not inherit the palette of the window they open from. Installed once on the
// application, this gives every such window the palette of its opener when it
// is shown, and again whenever the opener's window turns light or dark.
class PopupAppearance : public QObject {
    Q_OBJECT
public:
    // Idempotent; needs a QApplication.
    static void install();
    // What `install` does for one pop-up, for callers that show one early.
    static void follow(QWidget& popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

}  // namespace kestrava
