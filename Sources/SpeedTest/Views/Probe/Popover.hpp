#pragma once
#include <QFrame>

namespace kestrava {

// A popup panel that opens under (or above) its button, stays inside the
// screen, and closes on Escape or a click outside it.
class Popover : public QFrame {
    Q_OBJECT
public:
    explicit Popover(QWidget* anchor);

    // Lays the content out and shows it next to the anchor.
    void present();
    // Places it again next to the anchor, after its size changed.
    void place();
    // Where the popover goes for an anchor rectangle (global) within `screen`.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& screen);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* anchor_;
};

}  // namespace kestrava
