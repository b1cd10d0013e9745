#pragma once
#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QWidget>
#include <functional>
#include <vector>

namespace kestrava::test {

// Lays the widget out at `size` in the appearance's palette, renders it and
// writes screenshots/SpeedTest/<name>-<light|dark>.png.
inline QImage renderView(QWidget& widget, const QString& name, Appearance appearance, QSize size) {
    Theme::apply(widget, appearance);
    widget.resize(size);
    widget.ensurePolished();
    for (int i = 0; i < 3; ++i) {
        if (widget.layout()) widget.layout()->activate();
        QApplication::processEvents();
    }
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    saveScreenshot(image, QStringLiteral("SpeedTest"), name, appearance);
    return image;
}

inline int countNear(const QImage& image, const QRect& rect, const QColor& color, double tolerance = 40) {
    int n = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (colorDistance(image.pixelColor(x, y), color) <= tolerance) ++n;
    return n;
}

// The visible widgets of the given type under root whose geometries overlap
// (siblings only: a child inside its parent is no overlap).
template <class T>
std::vector<std::pair<T*, T*>> overlaps(QWidget& root) {
    std::vector<std::pair<T*, T*>> out;
    auto all = root.findChildren<T*>();
    for (qsizetype i = 0; i < all.size(); ++i)
        for (qsizetype j = i + 1; j < all.size(); ++j) {
            T* a = all[i];
            T* b = all[j];
            if (!a->isVisibleTo(&root) || !b->isVisibleTo(&root)) continue;
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            const QRect ra(a->mapTo(&root, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(&root, QPoint(0, 0)), b->size());
            if (ra.intersects(rb)) out.emplace_back(a, b);
        }
    return out;
}

}  // namespace kestrava::test
