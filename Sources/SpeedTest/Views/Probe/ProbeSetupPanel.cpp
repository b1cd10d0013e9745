#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"
#include "SpeedTest/Views/Probe/StepNumber.hpp"

namespace kestrava {

ProbeSetupPanel::ProbeSetupPanel(std::function<void(ProbePackage)> onExportProbe, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    title_ = new TextLabel(QStringLiteral("Como preparar um Kestrava Probe"), this);
    title_->setLabelFont(Typography::font(TextStyle::headline));
    heading->addWidget(title_, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    if (onExportProbe) {
        menu_ = new ProbeExportMenu(std::move(onExportProbe), this);
        heading->addWidget(menu_, 0, Qt::AlignVCenter);
    }
    column->addLayout(heading);
    int number = 1;
    for (const char* text : steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new StepNumber(number++, this), 0, Qt::AlignTop);
        auto* label = new TextLabel(QString::fromUtf8(text), this);
        label->setLabelFont(Typography::font(TextStyle::callout));
        label->setMaxLines(0);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    auto* last = new TextLabel(QString::fromUtf8(closing), this);
    last->setLabelFont(Typography::font(TextStyle::caption));
    last->setTone(TextLabel::Tone::secondary);
    last->setMaxLines(0);
    column->addWidget(last);
}

}  // namespace kestrava
