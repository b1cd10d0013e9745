#include "DesignSystem/RouteBadge.hpp"

#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace kestrava {

RouteBadge::RouteBadge(NetworkSelection& selection, QWidget* parent) : QWidget(parent), selection_(selection) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(6);
    QFont callout = Typography::font(TextStyle::callout);
    symbol_ = new SymbolView({}, callout.pixelSize() * 1.2, this);
    title_ = new TextLabel({}, this);
    title_->setLabelFont(callout);
    title_->setMaxLines(1);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    address_ = new TextLabel({}, this);
    address_->setLabelFont(callout);
    address_->setTone(TextLabel::Tone::secondary);
    address_->setTabularDigits(true);
    address_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    speed_ = new TextLabel({}, this);
    speed_->setLabelFont(callout);
    speed_->setTone(TextLabel::Tone::secondary);
    speed_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(symbol_);
    row->addWidget(title_, 1);
    row->addWidget(address_);
    row->addWidget(speed_);
    setToolTip(QString::fromUtf8(RouteBadgeContent::helpText));

    selectedToken_ = selection_.observeSelectedName([this] { refresh(); });
    localToken_ = selection_.observeLocalNetwork([this] { refresh(); });
    interfacesToken_ = selection_.monitor().observeInterfaces([this] { refresh(); });
    refresh();
}

RouteBadge::~RouteBadge() {
    selection_.removeObserver(selectedToken_);
    selection_.removeObserver(localToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

void RouteBadge::refresh() {
    content_ = RouteBadgeContent::make(selection_.selected());
    symbol_->setSymbol(content_.symbol);
    title_->setText(QString::fromStdString(content_.title));
    address_->setText(QString::fromStdString(content_.address.value_or("")));
    address_->setVisible(content_.address.has_value());
    speed_->setText(QString::fromStdString(content_.linkSpeed.value_or("")));
    speed_->setVisible(content_.linkSpeed.has_value());
    setAccessibleName(QString::fromStdString(content_.title));
    applyColors();
    updateGeometry();
    update();
}

void RouteBadge::applyColors() {
    if (content_.accent)
        symbol_->setColor(Theme::accent(palette()));
    else
        symbol_->setTone(TextLabel::Tone::secondary);
}

void RouteBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void RouteBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRectF r = QRectF(rect());
    Surfaces::paintInsetBackground(p, r, r.height() / 2, palette());
}

}  // namespace kestrava
