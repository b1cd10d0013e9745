#include "ProbeMenuBar/Views/PanelButton.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QEvent>
#include <QIcon>
#include <string>

namespace kestrava {

namespace {

// Draws its symbol in the label colour, again for each new palette (light or dark).
class SymbolButton : public QPushButton {
public:
    SymbolButton(const QString& title, std::string symbol, bool onAccent, QWidget* parent)
        : QPushButton(title, parent), symbol_(std::move(symbol)), onAccent_(onAccent) {
        paintSymbol();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) paintSymbol();
        QPushButton::changeEvent(event);
    }

private:
    void paintSymbol() {
        if (symbol_.empty()) return;
        const QColor tint = onAccent_ ? QColor(Qt::white) : Theme::primary(palette());
        setIcon(QIcon(SymbolIcon::pixmap(symbol_, tint, 14, 2)));
    }
    std::string symbol_;
    bool onAccent_;
};

}  // namespace

QString PanelButton::escaped(const QString& title) { return QString(title).replace('&', QStringLiteral("&&")); }

QPushButton* PanelButton::make(const QString& title, const char* symbol, Style style, QWidget* parent) {
    auto* button = new SymbolButton(escaped(title), symbol ? symbol : "", style == Style::prominent, parent);
    button->setFont(Typography::font(TextStyle::callout));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
