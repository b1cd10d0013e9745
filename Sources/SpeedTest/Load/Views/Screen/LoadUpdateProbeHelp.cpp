#include "SpeedTest/Load/Views/Screen/LoadUpdateProbeHelp.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadScreenNotes.hpp"
#include "SpeedTest/Views/Probe/ProbeExportMenu.hpp"

namespace kestrava {

LoadUpdateProbeHelp::LoadUpdateProbeHelp(std::function<void(ProbePackage)> onExportProbe, QWidget* parent)
    : SurfaceBox(SurfaceBox::Kind::inset, 10, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    for (const auto line : LoadScreenNotes::updateHelp) {
        auto* text = new TextLabel(QString::fromUtf8(line.data(), static_cast<int>(line.size())), this);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setTone(TextLabel::Tone::secondary);
        text->setMaxLines(0);
        column->addWidget(text);
        lines_.push_back(text);
    }
    row->addLayout(column, 1);
    if (onExportProbe) {
        menu_ = new ProbeExportMenu(std::move(onExportProbe), this);
        row->addWidget(menu_, 0, Qt::AlignTop);
    }
}

}  // namespace kestrava
