#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"

#include "DesignSystem/SymbolIcon.hpp"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

namespace kestrava {

QPixmap ProbeAppIcon::pixmap(int size, double devicePixelRatio) {
    const QIcon window = QGuiApplication::windowIcon();
    if (!window.isNull() && !window.availableSizes().isEmpty())
        return window.pixmap(QSize(size, size), devicePixelRatio);
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF tile(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor::fromRgbF(0.16f, 0.56f, 0.98f));
    fill.setColorAt(1, QColor::fromRgbF(0.05f, 0.36f, 0.80f));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, size * 0.22, size * 0.22);
    SymbolIcon::paint(p, tile, "dot.radiowaves.left.and.right", Qt::white, size * 0.56);
    return image;
}

QIcon ProbeAppIcon::icon() {
    QIcon icon;
    for (int size : {16, 32, 64, 128}) icon.addPixmap(pixmap(size, 1));
    return icon;
}

}  // namespace kestrava
