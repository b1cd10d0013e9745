#pragma once
#include <QIcon>
#include <QPixmap>

namespace kestrava {

// The probe's own icon: the application's window icon when one is set,
// otherwise the probe's symbol on a rounded accent tile.
struct ProbeAppIcon {
    ProbeAppIcon() = delete;
    static QPixmap pixmap(int size, double devicePixelRatio = 2);
    static QIcon icon();
};

}  // namespace kestrava
