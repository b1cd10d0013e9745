#pragma once
#include <QWidget>

namespace kestrava {

// Lies over the history table: it covers the corners outside a rounded
// rectangle with the page's background and draws the card's hairline
// border inside that shape, so the table reads as one of the screen's cards.
// It takes no input.
class HistoryTableFrame : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTableFrame(QWidget* table);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrava
