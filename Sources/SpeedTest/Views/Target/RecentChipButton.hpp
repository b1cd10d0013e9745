#pragma once
#include <QPushButton>
#include <optional>
#include <string>

namespace kestrava {

// A recent target: a capsule on the inset fill with an optional small symbol
// (tinted for a probe) before the text, drawn in the palette of the moment.
class RecentChipButton : public QPushButton {
    Q_OBJECT
public:
    RecentChipButton(std::optional<std::string> symbol, bool tinted, QWidget* parent = nullptr);

    QColor symbolColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont textFont() const;
    std::optional<std::string> symbol_;
    bool tinted_;
};

}  // namespace kestrava
