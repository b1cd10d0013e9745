#include "SpeedTest/Load/Views/Screen/LoadPanelRow.hpp"

#include <QHBoxLayout>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

namespace kestrava {

LoadPanelRow::LoadPanelRow(const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent), title_(new TextLabel(title, this)), control_(control) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_->setLabelFont(Typography::font(TextStyle::callout));
    title_->setTone(TextLabel::Tone::secondary);
    title_->setMaxLines(1);
    row->addWidget(title_, 1);
    row->addSpacing(8);
    control_->setParent(this);
    control_->setFont(Typography::font(TextStyle::callout));
    row->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace kestrava
