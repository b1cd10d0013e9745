#pragma once
#include "DesignSystem/Theme.hpp"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

namespace kestrava::test {

// Lays the widget out at `size` (its size hint when empty) in the appearance's
// palette, renders it and writes $KESTRAVA_SCREENSHOTS/DesignSystem/<name>-<light|dark>.png.
QImage render(QWidget& widget, const QString& name, Appearance appearance, QSize size = {});
// Distance of two colours, 0…~441, ignoring alpha.
double colorDistance(const QColor& a, const QColor& b);
// Whether any pixel inside `rect` is within `tolerance` of `color`.
bool containsColor(const QImage& image, const QRect& rect, const QColor& color, double tolerance = 30);
// The colour composed over the appearance's window background.
QColor over(const QColor& color, const QColor& background);

}  // namespace kestrava::test
