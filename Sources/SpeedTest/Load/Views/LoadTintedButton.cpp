#include "SpeedTest/Load/Views/LoadTintedButton.hpp"

#include <QAbstractButton>
#include <QEvent>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

LoadTintedButton::LoadTintedButton(QAbstractButton& button) : QObject(&button), button_(&button) {
    button.installEventFilter(this);
    watchParent();
    refresh();
}

void LoadTintedButton::apply(QAbstractButton& button) {
    for (QObject* child : button.children())
        if (dynamic_cast<LoadTintedButton*>(child)) delete child;
    new LoadTintedButton(button);
    button.setAttribute(Qt::WA_Hover, true);
    button.setFocusPolicy(Qt::StrongFocus);
}

QString LoadTintedButton::sheet(const QAbstractButton& button) {
    const QWidget* around = button.parentWidget() ? button.parentWidget() : &button;
    QPalette tinted = around->palette();
    tinted.setColor(QPalette::Highlight, Theme::toQColor(FeatureCatalog::tint(Feature::load)));
    return ButtonStyle::styleSheet(ButtonStyle::Kind::prominent, tinted);
}

bool LoadTintedButton::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::PaletteChange && type != QEvent::ParentChange && type != QEvent::Show) return false;
    if (!button_) return false;
    if (watched == button_ && type == QEvent::ParentChange) watchParent();
    refresh();
    return false;
}

void LoadTintedButton::watchParent() {
    if (parent_) parent_->removeEventFilter(this);
    parent_ = button_->parentWidget();
    if (parent_) parent_->installEventFilter(this);
}

void LoadTintedButton::refresh() {
    const QString s = sheet(*button_);
    if (s != button_->styleSheet()) button_->setStyleSheet(s);
}

}  // namespace kestrava
