#pragma once
#include <QToolButton>
#include <string>

#include "DesignSystem/TextLabel.hpp"

namespace kestrava {

// The heading of a group that opens and closes: a chevron (right when
// closed, down when open), the group's symbol and its title, all in one tone
// of the palette read at paint time. Checked means open.
class DisclosureToggle : public QToolButton {
    Q_OBJECT
public:
    DisclosureToggle(const QString& text, std::string symbol, const QFont& font, TextLabel::Tone tone,
                     QWidget* parent = nullptr);

    const std::string& symbol() const { return symbol_; }
    TextLabel::Tone tone() const { return tone_; }
    // The colour of chevron, symbol and title under the current palette.
    QColor effectiveColor() const;
    // Where the group's symbol is drawn.
    QRectF symbolRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    TextLabel::Tone tone_;
};

}  // namespace kestrava
