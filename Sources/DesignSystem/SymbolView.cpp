#include "DesignSystem/SymbolView.hpp"

#include "DesignSystem/Motion.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

#include <QPainter>
#include <cmath>

namespace kestrava {

SymbolView::SymbolView(std::string name, double size, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pulse_.setStartValue(1.0);
    pulse_.setKeyValueAt(0.5, 0.35);
    pulse_.setEndValue(1.0);
    pulse_.setDuration(1200);
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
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

void SymbolView::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void SymbolView::setTone(TextLabel::Tone tone) {
    tone_ = tone;
    color_.reset();
    update();
}

QColor SymbolView::effectiveColor() const {
    if (color_) return *color_;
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
    syncAnimation();
}

void SymbolView::syncAnimation() {
    bool run = pulsing_ && isVisible() && Motion::enabled();
    if (run && pulse_.state() != QAbstractAnimation::Running) pulse_.start();
    if (!run) {
        pulse_.stop();
        opacity_ = 1;
        update();
    }
}

void SymbolView::showEvent(QShowEvent*) { syncAnimation(); }
void SymbolView::hideEvent(QHideEvent*) { syncAnimation(); }

QSize SymbolView::sizeHint() const {
    int edge = static_cast<int>(std::ceil(size_ * 1.15));
    return {edge, edge};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    SymbolIcon::paint(p, rect(), name_, effectiveColor(), size_);
}

}  // namespace kestrava
