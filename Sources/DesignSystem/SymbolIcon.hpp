#pragma once
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <string_view>

class QPainter;

namespace kestrava {

// Draws a symbol name of the screens with its Material Icons glyph. A name the
// catalogue lacks is drawn as a framed question mark, so it stands out, and is
// reported once in the log.
struct SymbolIcon {
    SymbolIcon() = delete;

    static bool isKnown(std::string_view name) noexcept;
    // The glyph text for a name (empty when the name is unknown).
    static QString glyph(std::string_view name);
    // Draws the symbol centred in `rect`, `size` being the glyph's pixel size.
    static void paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color, double size);
    static QPixmap pixmap(std::string_view name, const QColor& color, double size, double devicePixelRatio = 1);
    // A symbol's pixmap in one colour, its shape kept: for a symbol laid on a
    // selection fill, which its own colour (meant for the page) need not read on.
    static QPixmap tinted(const QPixmap& symbol, const QColor& color);
};

}  // namespace kestrava
