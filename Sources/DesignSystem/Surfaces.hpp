#pragma once
#include <QPalette>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace kestrava {

// The two surfaces of the design: a raised card (fill, faint shadow, hairline
// border inside the shape) and a faint inset area.
struct Surfaces {
    Surfaces() = delete;
    static void paintCardBackground(QPainter& painter, const QRectF& rect, double cornerRadius,
                                    const QPalette& palette);
    static void paintInsetBackground(QPainter& painter, const QRectF& rect, double cornerRadius,
                                     const QPalette& palette);
    // Room the card's shadow needs below and around the shape.
    static constexpr int shadowMargin = 4;
};

// A container that draws one of the surfaces behind whatever layout it holds:
// the widget form of the card and inset backgrounds.
class SurfaceBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { card, inset };
    SurfaceBox(Kind kind, double cornerRadius, QWidget* parent = nullptr);
    Kind kind() const { return kind_; }
    double cornerRadius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind kind_;
    double radius_;
};

}  // namespace kestrava
