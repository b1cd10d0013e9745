#include "ProbeMenuBar/Views/PanelButton.hpp"

#include "DesignSystem/ButtonStyle.hpp"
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
    case Style::bordered: ButtonStyle::apply(*button, ButtonStyle::Kind::bordered); break;
    case Style::prominent:
        button->setProperty("prominent", true);
        ButtonStyle::apply(*button, ButtonStyle::Kind::prominent);
        break;
    case Style::link:
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        ButtonStyle::apply(*button, ButtonStyle::Kind::link);
        break;
    }
    return button;
}

}  // namespace kestrava
