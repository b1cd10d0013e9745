#include "SpeedTest/Load/Views/Dashboard/LoadPlainTip.hpp"

#include <QTextDocument>

namespace kestrava {

QString LoadPlainTip::of(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace kestrava
