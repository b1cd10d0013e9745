#pragma once
// What the widget test binaries share: one offscreen QApplication for the whole
// binary (motion off, the app's fonts loaded), registered as a GoogleTest
// environment by linking this library, and the PNG and pixel checks of renders.
#include "DesignSystem/Theme.hpp"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <string>

class QWidget;

namespace kestrava::test {

// Writes $KESTRAVA_SCREENSHOTS/<folder>/<name>-<light|dark>.png; a failed write fails the test.
void saveScreenshot(const QImage& image, const QString& folder, const QString& name, Appearance appearance);
// Distance of two colours, 0…~441, ignoring alpha.
double colorDistance(const QColor& a, const QColor& b);
// Whether any pixel inside `rect` is within `tolerance` of `color`. Each test
// folder's support header redeclares it with the tolerance that folder uses.
bool containsColor(const QImage& image, const QRect& rect, const QColor& color, double tolerance);
// The share of the pixels of `image` that are not a light surface (a highlighted row's accent counts as dark).
double darkShare(const QImage& image);
// The most opaque pixel of the icon at 16 px: the colour its symbol is drawn in.
QColor iconInk(const QIcon& icon);

// A shown, laid-out widget drawn at twice its size (so that glyph stems cover
// whole pixels and reach their ink), with its children and background.
QImage renderSharp(QWidget& widget);
// Text as a reader sees it in `rect` of `image`: the background is the
// region's most common colour, the ink the pixel that stands out most from it.
struct TextInk {
    QColor background;
    QColor ink;
    double contrast = 1;  // WCAG ratio of the two
};
TextInk textInk(const QImage& image, const QRect& rect);
// The smallest rectangle holding every pixel of `rect` in `image` that stands
// out from `surface` by more than the WCAG ratio `above`: a control's text
// or symbol, as drawn. Empty when nothing does.
QRect inkBounds(const QImage& image, const QRect& rect, const QColor& surface, double above = 1.5);
// Where `widget` lies in the picture renderSharp made of `window`, its ancestor.
QRect sharpRect(const QWidget* widget, const QWidget* window);

// The three ways a window comes to an appearance: made light, made dark, and
// made light, then switched to dark once shown.
struct AppearanceCase {
    const char* name;
    Appearance first, shown;
};
inline constexpr AppearanceCase appearanceCases[] = {{"light", Appearance::light, Appearance::light},
                                                     {"dark", Appearance::dark, Appearance::dark},
                                                     {"switched", Appearance::light, Appearance::dark}};

// Disabled text that still reads, muted: at least 3:1, and below what it had
// when available and below `ceiling`.
void expectReadsMuted(const TextInk& enabled, const TextInk& disabled, const std::string& what, double ceiling = 21);

// What focus added to a control, from the same picture without (`plain`) and
// with it (`focused`): one ring around the text's ink `text`, looked for in
// `area`, at 3:1 or better against `surface`; nothing drawn within 2 px of
// the text; a line through the text's middle that crosses the ring twice.
void expectOneFocusRing(const QImage& plain, const QImage& focused, const QRect& area, const QRect& text,
                        const QColor& surface, const std::string& what);

}  // namespace kestrava::test
