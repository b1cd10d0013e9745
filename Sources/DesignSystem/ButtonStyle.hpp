#pragma once
#include <QString>

class QAbstractButton;
class QPalette;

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
    // The style sheet of one look under one palette.
    static QString styleSheet(Kind kind, const QPalette& palette);
};

}  // namespace kestrava
