#include "SpeedTest/Views/Target/ProbeSetupBlock.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Probe/ProbeSetupPanel.hpp"

namespace kestrava {

ProbeSetupBlock::ProbeSetupBlock(std::function<void(ProbePackage)> onExportProbe, QWidget* parent)
    : QWidget(parent), panel_(new ProbeSetupPanel(std::move(onExportProbe), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addWidget(panel_);
}

void ProbeSetupBlock::paintEvent(QPaintEvent*) {
    const QColor tint = Theme::mark(FeatureCatalog::tint(Feature::lan));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the edge: half a pixel in.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::withOpacity(tint, strokeOpacity), 1));
    p.setBrush(Theme::withOpacity(tint, fillOpacity));
    p.drawRoundedRect(shape, cornerRadius, cornerRadius);
}

}  // namespace kestrava
