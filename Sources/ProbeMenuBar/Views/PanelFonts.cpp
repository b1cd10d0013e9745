#include "ProbeMenuBar/Views/PanelFonts.hpp"

#include <QFontDatabase>

namespace kestrava {

QFont detail::PanelFonts::monospaced(TextStyle style) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(static_cast<int>(Typography::pointSize(style)));
    return mono;
}

QFont detail::PanelFonts::figure(double size) { return Typography::system(size, QFont::DemiBold); }

}  // namespace kestrava
