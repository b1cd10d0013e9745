#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"

#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"
#include "SpeedTest/Views/Speed/PlainTooltip.hpp"

#include <QGridLayout>
#include <QResizeEvent>

namespace kestrava {

namespace {
constexpr int narrowWidth = 480;
}  // namespace

SpeedMetricsGrid::SpeedMetricsGrid(std::string serviceName, QWidget* parent)
    : QWidget(parent), serviceName_(std::move(serviceName)), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(12);
    setAccessibleName(QStringLiteral("Métricas"));
}

void SpeedMetricsGrid::setFigures(const SpeedFigures& figures) {
    auto contents = SpeedMetricTiles::tiles(figures, serviceName_);
    if (contents == contents_ && !tiles_.empty()) return;
    contents_ = std::move(contents);
    for (auto* tile : tiles_) detail::LayoutSweep::retire(tile);
    tiles_.clear();
    for (const auto& c : contents_) {
        auto* tile =
            new MetricTile(QString::fromStdString(c.title), QString::fromStdString(c.value),
                           c.unit ? std::optional(QString::fromStdString(*c.unit)) : std::nullopt, c.systemImage,
                           Theme::mark(c.tint), QString::fromStdString(c.footnote), c.quality, c.isActive, this);
        tile->setObjectName(QString::fromStdString(c.id));
        PlainTooltip::set(*tile, c.help);
        // One line each, so that every tile keeps the same height; the whole
        // footnote is in its tooltip.
        if (auto* foot = tile->footnoteLabel()) {
            foot->setMaxLines(1);
            foot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            if (c.footnote != " ") PlainTooltip::set(*foot, c.footnote);
        }
        tiles_.push_back(tile);
    }
    place();
}

void SpeedMetricsGrid::place() {
    for (auto* tile : tiles_) grid_->removeWidget(tile);
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, 0);
    for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        grid_->addWidget(tiles_[i], static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
}

void SpeedMetricsGrid::resizeEvent(QResizeEvent* event) {
    const int columns = event->size().width() < narrowWidth ? 2 : 3;
    if (columns != columns_) {
        columns_ = columns;
        place();
    }
    QWidget::resizeEvent(event);
}

}  // namespace kestrava
