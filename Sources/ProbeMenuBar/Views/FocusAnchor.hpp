#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrava {

// Keeps the keyboard where the user left it while a view redraws: a control
// the user focused gets the focus back once it shows again, and while it is
// gone (hidden, disabled or replaced) the focus goes to its neighbour in
// reading order rather than wherever Qt would send it.
class FocusAnchor : public QObject {
public:
    explicit FocusAnchor(QWidget& root);

    // Around a redraw that may hide, disable or replace controls.
    void beginRedraw() { redrawing_ = true; }
    void endRedraw();
    // The first control in reading order, when there is one. Until the user
    // moves the focus, a redraw moves it to what is first then (a row that
    // arrived after the view opened comes before the controls below it).
    void focusFirst();
    // Forgets the user's place, as when the view opens again.
    void reset();

private:
    static bool usable(const QWidget* widget, const QWidget& root);
    bool keyboardHere() const;
    void remember(QWidget* now);

    QWidget& root_;
    QPointer<QWidget> anchor_;
    int index_ = -1;
    bool redrawing_ = false;
    bool placedFirst_ = false;
    QPointer<QWidget> placed_;
};

}  // namespace kestrava
