#pragma once
#include <QFont>
#include <QString>

namespace kestrava {

// The platform's text styles, in layout points.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2
};

// Text in Inter and symbols in Material Icons, both loaded at run time from the
// Debian package folders. A missing font falls back to the default font with
// one warning. Sizes are pixel sizes, so a layout point is a logical pixel.
struct Typography {
    Typography() = delete;

    static constexpr const char* interFolder = "/usr/share/fonts/opentype/inter";
    static constexpr const char* symbolFontPath =
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

    // Registers the fonts once; later calls return the first outcome.
    static bool ensureLoaded();
    static bool textFontLoaded();
    static bool symbolFontLoaded();
    static QString textFamily();
    static QString symbolFamily();

    // Makes the body style the application's default font (buttons, fields).
    static void applyToApplication();

    static double pointSize(TextStyle style) noexcept;
    static QFont::Weight defaultWeight(TextStyle style) noexcept;
    static QFont font(TextStyle style);
    static QFont font(TextStyle style, QFont::Weight weight);
    static QFont system(double size, QFont::Weight weight = QFont::Normal);
    static QFont symbol(double size);
};

}  // namespace kestrava
