#include "SpeedTest/Views/LAN/HelpDisclosure.hpp"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"

namespace kestrava {

HelpDisclosure::HelpDisclosure(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toggle_ = new QToolButton(this);
    toggle_->setText(title);
    ButtonStyle::makeDisclosure(*toggle_);
    toggle_->setAccessibleName(title);
    column->addWidget(toggle_, 0, Qt::AlignLeft);
    holder_ = new QWidget(this);
    auto* inner = new QVBoxLayout(holder_);
    inner->setContentsMargins(0, 8, 0, 0);
    content_->setParent(holder_);
    inner->addWidget(content_);
    holder_->setVisible(false);
    column->addWidget(holder_);
    restyle();
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) {
        holder_->setVisible(on);
        updateGeometry();
    });
}

bool HelpDisclosure::isExpanded() const { return toggle_->isChecked(); }

void HelpDisclosure::setExpanded(bool expanded) { toggle_->setChecked(expanded); }

void HelpDisclosure::restyle() {
    const QString sheet = ButtonStyle::disclosureSheet(palette());
    if (toggle_->styleSheet() != sheet) toggle_->setStyleSheet(sheet);
    toggle_->setIcon(
        QIcon(SymbolIcon::pixmap("questionmark.circle", Theme::secondary(palette()), 14, devicePixelRatioF())));
}

void HelpDisclosure::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

}  // namespace kestrava
