#pragma once
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "LanCore/Formatting/Quality.hpp"

#include <QColor>
#include <QPalette>

class QWidget;

namespace kestrava {

enum class Appearance { light, dark };

// The platform colours the design is built on, read from a widget's palette so
// that a widget follows the appearance it is shown in. `palette(appearance)`
// gives the two palettes of the design (desktop-neutral greys, a blue accent).
struct Theme {
    Theme() = delete;

    static QPalette palette(Appearance appearance);
    static Appearance appearance(const QPalette& palette) noexcept;
    // Gives a widget tree the palette of an appearance.
    static void apply(QWidget& widget, Appearance appearance);

    // The design's hues (a grade's, a kind of figure's, a section's) become
    // colours only through what they are drawn as, so that none is ever text
    // in its raw form:
    // - a mark (a line, bar, dot, symbol, or a shape with no text on it): the hue as it is;
    static QColor mark(const RgbColor& tint, double opacity = 1) noexcept;
    // - text in the hue: darkened (light) or lightened (dark) just enough to
    //   read at 4.5:1 on every surface text sits on (card, inset, page and
    //   pop-ups), and, with `wash` above 0, on the hue's own wash of that
    //   opacity laid over them (a badge, a chip);
    static QColor text(const RgbColor& tint, const QPalette& p, double wash = 0);
    // - a fill under white text: the hue darkened until white reads at 4.5:1.
    static QColor fillUnderWhiteText(const RgbColor& tint);
    static QColor withOpacity(QColor color, double opacity) noexcept;
    // Perceptual mix of two colours (in Oklab), `amount` of `other`.
    static QColor mix(const QColor& color, const QColor& other, double amount) noexcept;

    static QColor primary(const QPalette& p);
    static QColor secondary(const QPalette& p);
    static QColor tertiary(const QPalette& p);
    // Disabled text, muted but legible: the tertiary tone at 3:1 on the card,
    // inset and page fills. The palette's disabled text roles carry it.
    static QColor disabledText(const QPalette& p);
    static QColor controlBackground(const QPalette& p);
    static QColor separator(const QPalette& p);
    static QColor windowBackground(const QPalette& p);
    // The palette's highlight: the fill of selected rows, chosen items and
    // filled controls, under white text at 4.5:1 in both appearances. As
    // text it is taken through `readable`.
    static QColor accent(const QPalette& p);
    static QColor systemBlue(const QPalette& p);

    // WCAG contrast ratio of two colours; a translucent `foreground` is first
    // laid over `background` (which is taken as opaque).
    static double contrast(const QColor& foreground, const QColor& background) noexcept;
    // `color` as text: darkened (light appearance) or lightened (dark) just
    // enough to reach `ratio` against the card and page fills of `p` and an
    // inset on either, and against `color`'s wash of opacity `wash` over each.
    static QColor readable(const QColor& color, const QPalette& p, double ratio = 4.5, double wash = 0);
    // The text variant of a grade's colour: `text` of the grade's hue.
    static QColor qualityText(Quality quality, const QPalette& p, double wash = 0);

    // The keyboard-focus ring: at least 3:1 against the page and the card.
    static QColor focusRing(const QPalette& p);
    // The ring of a control filled with `fill` (such as the accent): 3:1
    // against that fill and against the page around it.
    static QColor focusRingOn(const QColor& fill, const QPalette& p);
    // The edge of a pop-up (menu, popover, combo list), which is filled with
    // the window background: 3:1 against the card, inset and page it opens over.
    static QColor popupEdge(const QPalette& p);
    // A fill under white text (a filled button): `fill`, darkened in its own
    // hue just enough for white to read at 4.5:1; unchanged when it already does.
    static QColor fillUnderWhiteText(const QColor& fill);
};

// The design tokens that follow the appearance.
namespace DS {
QColor cardFill(const QPalette& p);
QColor cardStroke(const QPalette& p);
QColor insetFill(const QPalette& p);
namespace Metric {
QColor noise(const QPalette& p);
}
}  // namespace DS

}  // namespace kestrava
