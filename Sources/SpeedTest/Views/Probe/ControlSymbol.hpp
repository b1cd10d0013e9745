#pragma once
#include <QIcon>
#include <string_view>

class QColor;
class QPalette;

namespace kestrava {

// The symbol of a button or a menu entry: in `ink`, and faint in the
// window's own look when the control is locked. Left to Qt, the locked look
// is derived from the application's palette, not the window's, and can come
// out dark on a dark window or as bright as a live control.
struct ControlSymbol {
    ControlSymbol() = delete;

    static QIcon icon(std::string_view name, const QColor& ink, const QPalette& palette, double size,
                      double devicePixelRatio);
    // The ink of a locked control's symbol.
    static QColor lockedInk(const QPalette& palette);
};

}  // namespace kestrava
