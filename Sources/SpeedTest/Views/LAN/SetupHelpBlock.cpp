#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/Target/ProbeSetupBlock.hpp"

namespace kestrava {

SetupHelpBlock::SetupHelpBlock(std::optional<QString> heading, QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    auto* column = new QVBoxLayout(this);
    const int inset = ProbeSetupBlock::inset;
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(8);
    if (heading) {
        heading_ = new TextLabel(*heading, this);
        heading_->setLabelFont(Typography::font(TextStyle::headline));
        heading_->setMaxLines(0);
        column->addWidget(heading_);
    }
    content_->setParent(this);
    column->addWidget(content_);
}

void SetupHelpBlock::paintEvent(QPaintEvent*) {
    const QColor tint = Theme::mark(FeatureCatalog::tint(Feature::lan));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the edge: half a pixel in.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Theme::withOpacity(tint, ProbeSetupBlock::strokeOpacity), 1));
    p.setBrush(Theme::withOpacity(tint, ProbeSetupBlock::fillOpacity));
    const double radius = ProbeSetupBlock::cornerRadius;
    p.drawRoundedRect(shape, radius, radius);
}

}  // namespace kestrava
