#pragma once
#include <QVariantAnimation>

class QWidget;

namespace kestrava {

// The breathing of a symbol while its work runs: opacity 1 → 0.35 → 1 every
// 1.2 s, repainting its owner. It runs only while wanted, the owner is visible
// and motion is on; otherwise the symbol rests at full opacity.
class SymbolPulse {
public:
    explicit SymbolPulse(QWidget* owner);
    SymbolPulse(const SymbolPulse&) = delete;
    SymbolPulse& operator=(const SymbolPulse&) = delete;

    // Call when `wanted` changes and from the owner's show and hide events.
    void sync(bool wanted);
    double opacity() const noexcept { return opacity_; }

private:
    QWidget* owner_;
    double opacity_ = 1;
    QVariantAnimation animation_;
};

}  // namespace kestrava
