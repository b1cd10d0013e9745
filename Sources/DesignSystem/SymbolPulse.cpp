#include "DesignSystem/SymbolPulse.hpp"

#include "DesignSystem/Motion.hpp"

#include <QWidget>

namespace kestrava {

SymbolPulse::SymbolPulse(QWidget* owner) : owner_(owner) {
    animation_.setStartValue(1.0);
    animation_.setKeyValueAt(0.5, 0.35);
    animation_.setEndValue(1.0);
    animation_.setDuration(1200);
    animation_.setLoopCount(-1);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, owner_, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        owner_->update();
    });
}

void SymbolPulse::sync(bool wanted) {
    bool run = wanted && owner_->isVisible() && Motion::enabled();
    if (run && animation_.state() != QAbstractAnimation::Running) animation_.start();
    if (!run) {
        animation_.stop();
        opacity_ = 1;
        owner_->update();
    }
}

}  // namespace kestrava
