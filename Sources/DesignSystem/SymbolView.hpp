#pragma once
#include "DesignSystem/SymbolPulse.hpp"
#include "DesignSystem/TextLabel.hpp"

#include <QWidget>
#include <optional>
#include <string>

namespace kestrava {

// One symbol in a fixed square, in a fixed colour or a tone of the palette;
// it can pulse (fade out and back in, repeating) while something runs.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolView(std::string name = {}, double size = 13, QWidget* parent = nullptr);

    void setSymbol(std::string name);
    const std::string& symbol() const { return name_; }
    void setSymbolSize(double size);
    double symbolSize() const { return size_; }
    void setColor(std::optional<QColor> color);
    void setTone(TextLabel::Tone tone);
    // A grade's readable text colour, resolved at paint time (as TextLabel's).
    void setQuality(std::optional<Quality> quality);
    // A hue's text colour, for a symbol drawn beside a text in that hue (as TextLabel's).
    void setTint(std::optional<RgbColor> tint, double wash = 0);
    QColor effectiveColor() const;
    void setPulsing(bool on);
    bool isPulsing() const { return pulsing_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    std::string name_;
    double size_;
    std::optional<QColor> color_;
    TextLabel::Tone tone_ = TextLabel::Tone::primary;
    std::optional<Quality> quality_;
    std::optional<RgbColor> tint_;
    double wash_ = 0;
    bool pulsing_ = false;
    SymbolPulse pulse_{this};
};

}  // namespace kestrava
