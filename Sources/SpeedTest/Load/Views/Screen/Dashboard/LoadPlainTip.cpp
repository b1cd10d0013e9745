#include "SpeedTest/Load/Views/Screen/Dashboard/LoadPlainTip.hpp"

#include <QTextDocument>

namespace kestrava {

QString LoadPlainTip::of(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace kestrava
