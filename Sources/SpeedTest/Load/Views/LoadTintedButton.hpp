#pragma once
#include <QString>

class QAbstractButton;

namespace kestrava {

// The design system's prominent look filled with the load section's tint
// instead of the accent, following the palette around the button.
struct LoadTintedButton {
    LoadTintedButton() = delete;

    static void apply(QAbstractButton& button);
    // The style sheet under the palette of what is around the button.
    static QString sheet(const QAbstractButton& button);
};

}  // namespace kestrava
