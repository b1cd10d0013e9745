#pragma once
#include <QString>

class QAbstractButton;
class QColor;
class QPainter;
class QPalette;
class QRectF;
class QToolButton;

namespace kestrava {

// The three button looks of the design system, for Qt's push buttons:
// bordered (a faint fill in the text colour inside a thin rounded border),
// prominent (filled with the accent colour, white text) and link (accent
// text, no border). Each has a visible hover, pressed, disabled and keyboard
// focus state (a two-pixel accent ring), and follows the window's light or
// dark palette as it changes.
struct ButtonStyle {
    ButtonStyle() = delete;
    enum class Kind { bordered, prominent, link };

    static void apply(QAbstractButton& button, Kind kind);
    // The prominent look filled with a feature's tint instead of the accent;
    // `shape` adds style-sheet rules after the look's (corners, padding).
    // Applied again, it replaces the earlier tint.
    static void applyTinted(QAbstractButton& button, const QColor& tint, const QString& shape = {});
    static QString tintedSheet(const QColor& tint, const QPalette& palette, const QString& shape = {});
    // A disabled filled button: its fill faded into the surface and its text
    // (and symbol) in the tertiary tone, so it never reads as available.
    static QColor disabledFill(const QColor& fill, const QPalette& palette);
    static QColor disabledFilledText(const QPalette& palette);
    // The style sheet of one look under one palette.
    static QString styleSheet(Kind kind, const QPalette& palette);
    // The keyboard-focus ring of controls that paint themselves: two pixels
    // of accent just inside `bounds`, with the given corner radius.
    static void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QPalette& palette);
    static QColor focusRingColor(const QPalette& palette);
    // A collapsed disclosure of the screens: a checkable tool button that
    // reads as a plain secondary label in the callout font, its keyboard
    // focus a ring; open, it stays flat (no sunken box). The sheet follows
    // the window's palette.
    static void makeDisclosure(QToolButton& button);
    static QString disclosureSheet(const QPalette& palette);
    // A tool button that shows only its symbol (refresh, search): flat, a
    // faint fill under the pointer, and room between the symbol and the
    // keyboard focus ring, which the platform look draws over the symbol's
    // edge in a box the symbol's own size. The sheet follows the palette.
    static void makeSymbolButton(QToolButton& button, int symbolSize);
    static QString symbolButtonSheet(const QPalette& palette);
};

}  // namespace kestrava
