#include "ProbeMenuBar/Views/PanelButton.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QIcon>

namespace kestrava {

QString PanelButton::escaped(const QString& title) { return QString(title).replace('&', QStringLiteral("&&")); }

QPushButton* PanelButton::make(const QString& title, const char* symbol, Style style, QWidget* parent) {
    auto* button = new QPushButton(escaped(title), parent);
    button->setFont(Typography::font(TextStyle::callout));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (symbol && *symbol) {
        const QColor tint = style == Style::prominent ? QColor(Qt::white) : Theme::accent(parent ? parent->palette() : QPalette());
        button->setIcon(QIcon(SymbolIcon::pixmap(symbol, tint, 14, 2)));
    }
    switch (style) {
        case Style::bordered: break;
        case Style::prominent: button->setDefault(false); button->setProperty("prominent", true);
            button->setStyleSheet(QStringLiteral(
                "QPushButton { background: palette(highlight); color: white; border: none; border-radius: 5px;"
                " padding: 4px 10px; }"
                "QPushButton:disabled { background: rgba(128,128,128,90); color: rgba(255,255,255,180); }"
                "QPushButton:pressed { background: palette(dark); }"));
            break;
        case Style::link:
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { color: palette(highlight); border: none; padding: 2px; }"));
            break;
    }
    return button;
}

}  // namespace kestrava
