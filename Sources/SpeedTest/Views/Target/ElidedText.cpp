#include "SpeedTest/Views/Target/ElidedText.hpp"

#include <QAbstractButton>
#include <QFontMetrics>

namespace kestrava {

QString ElidedText::fit(const QString& text, const QFont& font, int width, Qt::TextElideMode mode) {
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return text;
    return metrics.elidedText(text, mode, width);
}

void ElidedText::apply(QAbstractButton& button, const QString& text, int width, const QString& help) {
    const QString shown = fit(text, button.font(), width);
    // Plain text: an "&" in a name is no keyboard mnemonic.
    button.setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    if (shown == text)
        button.setToolTip(help);
    else
        button.setToolTip(help.isEmpty() ? text : text + QLatin1Char('\n') + help);
}

}  // namespace kestrava
