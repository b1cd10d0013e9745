#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

namespace kestrava {

// A row of coloured dots with their names, 12 points apart.
class ChartLegend : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QColor color;
    };

    explicit ChartLegend(std::vector<Item> items, QWidget* parent = nullptr);

    const std::vector<Item>& items() const { return items_; }
    // Paints the row with its top-left corner at `origin`; returns its size.
    static QSizeF paint(QPainter& painter, QPointF origin, const std::vector<Item>& items, const QPalette& palette);
    static QSizeF measure(const std::vector<Item>& items);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<Item> items_;
};

}  // namespace kestrava
