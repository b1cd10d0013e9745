#include "SpeedTest/Load/Views/Screen/Dashboard/LoadStatusChip.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/Screen/Dashboard/LoadPlainTip.hpp"

namespace kestrava {

LoadStatusChip::LoadStatusChip(std::string symbol, RgbColor tint, QWidget* parent)
    : QWidget(parent), color_(Theme::mark(tint)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(4);
    const QFont font = Typography::font(TextStyle::callout, QFont::DemiBold);
    symbol_ = new SymbolView(std::move(symbol), font.pixelSize(), this);
    symbol_->setColor(color_);
    label_ = new TextLabel({}, this);
    label_->setLabelFont(font);
    label_->setTabularDigits(true);
    label_->setTint(tint, washOpacity);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void LoadStatusChip::set(const QString& text, const QString& help) {
    if (label_->text() != text) label_->setText(text);
    setToolTip(LoadPlainTip::of(help));
    setAccessibleName(text);
}

QString LoadStatusChip::text() const { return label_->text(); }

void LoadStatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(color_, washOpacity));
    const QRectF r = QRectF(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace kestrava
