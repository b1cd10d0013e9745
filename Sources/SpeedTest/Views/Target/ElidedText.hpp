#pragma once
#include <QString>
#include <Qt>

class QAbstractButton;
class QFont;

namespace kestrava {

// Names from the network can be of any length: they are cut to the room
// given, and the whole text moves to the tooltip.
struct ElidedText {
    ElidedText() = delete;

    // The text cut to `width` pixels in `font`; unchanged when it fits.
    static QString fit(const QString& text, const QFont& font, int width, Qt::TextElideMode mode = Qt::ElideMiddle);
    // The button's text fitted to `width`; its tooltip is `help`, headed by
    // the whole text when that was cut.
    static void apply(QAbstractButton& button, const QString& text, int width, const QString& help = {});
};

}  // namespace kestrava
