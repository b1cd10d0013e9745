#include "SpeedTest/Views/Speed/PlainTooltip.hpp"

#include <QWidget>

namespace kestrava {

QString PlainTooltip::of(const QString& text) {
    if (text.isEmpty()) return {};
    // "<qt>" makes Qt take the text as rich text, so the escaped body shows literally.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

void PlainTooltip::set(QWidget& widget, const std::string& text) {
    widget.setToolTip(of(QString::fromStdString(text)));
}

}  // namespace kestrava
