#pragma once
#include "DesignSystem/Logic/DesignTokens.hpp"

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

    static QColor toQColor(const RgbColor& color) noexcept;
    static QColor withOpacity(QColor color, double opacity) noexcept;
    // Perceptual mix of two colours (in Oklab), `amount` of `other`.
    static QColor mix(const QColor& color, const QColor& other, double amount) noexcept;

    static QColor primary(const QPalette& p);
    static QColor secondary(const QPalette& p);
    static QColor tertiary(const QPalette& p);
    static QColor controlBackground(const QPalette& p);
    static QColor separator(const QPalette& p);
    static QColor windowBackground(const QPalette& p);
    static QColor accent(const QPalette& p);
    static QColor systemBlue(const QPalette& p);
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
