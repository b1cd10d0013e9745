#pragma once
#include "DesignSystem/Theme.hpp"
#include "Support/Qt/OffscreenRender.hpp"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

namespace kestrava::test {

// Lays the widget out at `size` (its size hint when empty) in the appearance's
// palette, renders it and writes $KESTRAVA_SCREENSHOTS/DesignSystem/<name>-<light|dark>.png.
QImage render(QWidget& widget, const QString& name, Appearance appearance, QSize size = {});
// Whether any pixel inside `rect` is within `tolerance` of `color`.
bool containsColor(const QImage& image, const QRect& rect, const QColor& color, double tolerance = 30);
// The colour composed over the appearance's window background.
QColor over(const QColor& color, const QColor& background);

}  // namespace kestrava::test
