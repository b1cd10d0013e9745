#include "SpeedTest/Views/Probe/ControlSymbol.hpp"

#include <QPalette>

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

// As faint as the text of a locked menu button.
QColor ControlSymbol::lockedInk(const QPalette& palette) { return Theme::withOpacity(Theme::primary(palette), 0.35); }

QIcon ControlSymbol::icon(std::string_view name, const QColor& ink, const QPalette& palette, double size,
                          double devicePixelRatio) {
    QIcon icon;
    icon.addPixmap(SymbolIcon::pixmap(name, ink, size, devicePixelRatio), QIcon::Normal);
    icon.addPixmap(SymbolIcon::pixmap(name, lockedInk(palette), size, devicePixelRatio), QIcon::Disabled);
    return icon;
}

}  // namespace kestrava
