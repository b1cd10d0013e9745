#include "ProbeMenuBar/Views/SpeedFigure.hpp"

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeMenuBar/Views/PanelFonts.hpp"

#include <QHBoxLayout>

namespace kestrava {
using detail::PanelFonts;

SpeedFigure::SpeedFigure(double valueSize, std::optional<std::string> symbol, QColor symbolColor, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    if (symbol) {
        symbol_ = new SymbolView(*symbol, Typography::pointSize(TextStyle::callout) + 2, this);
        symbol_->setColor(symbolColor);
        row->addWidget(symbol_, 0, Qt::AlignBottom);
    }
    value_ = new TextLabel({}, this);
    value_->setLabelFont(PanelFonts::figure(valueSize));
    value_->setTabularDigits(true);
    unit_ = new TextLabel({}, this);
    unit_->setLabelFont(Typography::font(TextStyle::callout));
    unit_->setTone(TextLabel::Tone::secondary);
    row->addWidget(value_, 0, Qt::AlignBottom);
    row->addWidget(unit_, 0, Qt::AlignBottom);
    setMbps(0);
}

void SpeedFigure::setMbps(double mbps) {
    auto [value, unit] = Fmt::speedParts(mbps);
    value_->setText(QString::fromStdString(value));
    unit_->setText(QString::fromStdString(unit));
    setAccessibleName(value_->text() + QLatin1Char(' ') + unit_->text());
}

QString SpeedFigure::valueText() const { return value_->text(); }
QString SpeedFigure::unitText() const { return unit_->text(); }

}  // namespace kestrava
