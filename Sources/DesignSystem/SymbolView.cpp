#include "DesignSystem/SymbolView.hpp"

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>
#include <cmath>

namespace kestrava {

SymbolView::SymbolView(std::string name, double size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(std::string name) {
    name_ = std::move(name);
    update();
}

void SymbolView::setSymbolSize(double size) {
    size_ = size;
    updateGeometry();
    update();
}

// A colour, a grade and a hue replace one another, as on TextLabel.
void SymbolView::setColor(std::optional<QColor> color) {
    color_ = color;
    quality_.reset();
    tint_.reset();
    update();
}

void SymbolView::setTone(TextLabel::Tone tone) {
    tone_ = tone;
    color_.reset();
    quality_.reset();
    tint_.reset();
    update();
}

void SymbolView::setQuality(std::optional<Quality> quality) {
    quality_ = quality;
    color_.reset();
    tint_.reset();
    update();
}

void SymbolView::setTint(std::optional<RgbColor> tint, double wash) {
    tint_ = tint;
    wash_ = wash;
    color_.reset();
    quality_.reset();
    update();
}

QColor SymbolView::effectiveColor() const {
    if (color_) return *color_;
    if (quality_) return Theme::qualityText(*quality_, palette());
    if (tint_) return Theme::text(*tint_, palette(), wash_);
    switch (tone_) {
    case TextLabel::Tone::primary: return Theme::primary(palette());
    case TextLabel::Tone::secondary: return Theme::secondary(palette());
    case TextLabel::Tone::tertiary: return Theme::tertiary(palette());
    }
    return Theme::primary(palette());
}

void SymbolView::setPulsing(bool on) {
    if (pulsing_ == on) return;
    pulsing_ = on;
    pulse_.sync(pulsing_);
}

void SymbolView::showEvent(QShowEvent*) { pulse_.sync(pulsing_); }
void SymbolView::hideEvent(QHideEvent*) { pulse_.sync(pulsing_); }

QSize SymbolView::sizeHint() const {
    int edge = static_cast<int>(std::ceil(size_ * 1.15));
    return {edge, edge};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(pulse_.opacity());
    SymbolIcon::paint(p, rect(), name_, effectiveColor(), size_);
}

}  // namespace kestrava
