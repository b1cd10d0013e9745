#include "DesignSystem/Surfaces.hpp"

#include "DesignSystem/Theme.hpp"

#include <QPainter>
#include <QPainterPath>

namespace kestrava {

void Surfaces::paintCardBackground(QPainter& p, const QRectF& rect, double r, const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Shadow: black at 5 %, blur 3, 1 point down, approximated by spreading rings.
    for (int i = 3; i >= 1; --i) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(0.05f / 3.0f * static_cast<float>(4 - i) / 2.0f);
        p.setBrush(shade);
        QRectF s = rect.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5);
        p.drawRoundedRect(s, r + i * 0.5, r + i * 0.5);
    }
    p.setBrush(DS::cardFill(palette));
    p.drawRoundedRect(rect, r, r);
    // Hairline stroke inside the shape.
    QPen pen(DS::cardStroke(palette), 0.5);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), r - 0.25, r - 0.25);
    p.restore();
}

void Surfaces::paintInsetBackground(QPainter& p, const QRectF& rect, double r, const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DS::insetFill(palette));
    p.drawRoundedRect(rect, r, r);
    p.restore();
}

SurfaceBox::SurfaceBox(Kind kind, double cornerRadius, QWidget* parent)
    : QWidget(parent), kind_(kind), radius_(cornerRadius) {}

void SurfaceBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRectF r = QRectF(rect());
    if (kind_ == Kind::card) {
        r.adjust(1, 0, -1, -2);  // leave room for the shadow
        Surfaces::paintCardBackground(p, r, radius_, palette());
    } else {
        Surfaces::paintInsetBackground(p, r, radius_, palette());
    }
}

}  // namespace kestrava
