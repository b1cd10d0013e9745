#include "SpeedTest/Load/Views/LoadTintedButton.hpp"

#include <QAbstractButton>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

namespace {

QColor loadTint() { return Theme::mark(FeatureCatalog::tint(Feature::load)); }

}  // namespace

void LoadTintedButton::apply(QAbstractButton& button) { ButtonStyle::applyTinted(button, loadTint()); }

QString LoadTintedButton::sheet(const QAbstractButton& button) {
    const QWidget* around = button.parentWidget() ? button.parentWidget() : &button;
    return ButtonStyle::tintedSheet(loadTint(), around->palette());
}

}  // namespace kestrava
