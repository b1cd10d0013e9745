#include "DesignSystem/MetricTile.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/QualityDot.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace kestrava {

MetricTile::MetricTile(const QString& title, const QString& value, std::optional<QString> unit, std::string systemImage,
                       QColor tint, std::optional<QString> footnote, std::optional<Quality> quality, bool isActive,
                       QWidget* parent)
    : QWidget(parent), quality_(quality) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 18);  // two more at the bottom for the shadow
    stack->setSpacing(8);

    QFont header = Typography::font(TextStyle::subheadline, QFont::Medium);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    symbol_ = new SymbolView(std::move(systemImage), header.pixelSize() * 1.2, this);
    symbol_->setColor(tint);
    symbol_->setPulsing(isActive);
    title_ = new TextLabel(title, this);
    title_->setLabelFont(header);
    title_->setTone(TextLabel::Tone::secondary);
    row->addWidget(symbol_);
    row->addWidget(title_, 1);
    if (quality) {
        dot_ = new QualityDot(*quality, this);
        row->addWidget(dot_, 0, Qt::AlignVCenter);
    }
    stack->addLayout(row);

    auto* values = new QHBoxLayout;
    // A percent sign sits against its number, as every other percentage reads ("0,0%").
    values->setSpacing(unit && *unit == QStringLiteral("%") ? 1 : 4);
    value_ = new TextLabel(value, this);
    value_->setLabelFont(Typography::system(30, QFont::DemiBold));
    value_->setTabularDigits(true);
    value_->setMinimumScaleFactor(0.6);
    value_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    values->addWidget(value_, 0, Qt::AlignBottom);
    if (unit) {
        unit_ = new TextLabel(*unit, this);
        unit_->setLabelFont(Typography::font(TextStyle::callout, QFont::Medium));
        unit_->setTone(TextLabel::Tone::secondary);
        // Share the value's baseline.
        double lift = QFontMetricsF(value_->labelFont()).descent() - QFontMetricsF(unit_->labelFont()).descent();
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 0, 0, static_cast<int>(std::lround(std::max(0.0, lift))));
        holder->addWidget(unit_);
        values->addLayout(holder);
        values->setAlignment(holder, Qt::AlignBottom);
    }
    values->addStretch(1);
    stack->addLayout(values);

    if (footnote) {
        footnote_ = new TextLabel(*footnote, this);
        footnote_->setLabelFont(Typography::font(TextStyle::caption));
        footnote_->setTone(TextLabel::Tone::secondary);
        footnote_->setMaxLines(2);
        stack->addWidget(footnote_);
    }
    stack->addStretch(1);  // a taller tile keeps its content at the top
    refreshAccessibility();
}

void MetricTile::setValue(const QString& value) {
    value_->setText(value);
    refreshAccessibility();
}

QString MetricTile::combinedText(const QString& title, const QString& value, const std::optional<QString>& unit,
                                 const std::optional<QString>& footnote, const std::optional<Quality>& quality) {
    const QString gap = unit && *unit == QStringLiteral("%") ? QString() : QStringLiteral(" ");
    QStringList parts{title, unit ? value + gap + *unit : value};
    if (footnote) parts << *footnote;
    if (quality) parts << QString::fromUtf8(quality->label().data(), static_cast<int>(quality->label().size()));
    return parts.join(", ");
}

void MetricTile::refreshAccessibility() {
    setAccessibleName(combinedText(title_->text(), value_->text(),
                                   unit_ ? std::optional<QString>(unit_->text()) : std::nullopt,
                                   footnote_ ? std::optional<QString>(footnote_->text()) : std::nullopt, quality_));
}

void MetricTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Surfaces::paintCardBackground(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5), DS::Radius::card, palette());
}

}  // namespace kestrava
