#pragma once
#include <QPushButton>
#include <string>

namespace kestrava {

// A mode header of the other-target popover: a radio mark (filled in the LAN
// tint while its mode is selected), the mode's symbol and its title in
// semibold, the whole row one button. Drawn in the palette of the moment.
class ModeHeaderButton : public QPushButton {
    Q_OBJECT
public:
    ModeHeaderButton(const QString& title, std::string symbol, QWidget* parent = nullptr);

    // The mark now drawn: "largecircle.fill.circle" or "circle".
    std::string radioSymbol() const;
    QColor radioColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
};

}  // namespace kestrava
