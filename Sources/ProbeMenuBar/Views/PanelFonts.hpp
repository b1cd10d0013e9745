#pragma once
#include "DesignSystem/Typography.hpp"

#include <QFont>

namespace kestrava::detail {

// The two fonts of the panel that the text styles lack: monospaced text for
// addresses, and the big semibold figure of the cards.
struct PanelFonts {
    PanelFonts() = delete;
    static QFont monospaced(TextStyle style);
    static QFont figure(double size);
};

}  // namespace kestrava::detail
