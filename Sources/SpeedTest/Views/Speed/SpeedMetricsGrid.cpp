#include "SpeedTest/Views/Speed/SpeedMetricsGrid.hpp"

#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/MetricTile.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedMetricTiles.hpp"
#include "SpeedTest/Views/Speed/PlainTooltip.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {

constexpr int spacing = 12;
constexpr int tilePadding = 16 + 16;  // the tile's own margins
constexpr int headerGap = 4;          // between symbol, title and grade dot
constexpr int dotWidth = 8;
constexpr int footnoteLines = 2;

// The width a tile needs for its header whole: symbol, title and the grade
// dot it has or will have once its phase ends.
int headerNeed(const MetricTile& tile) {
    return tilePadding + tile.symbol()->sizeHint().width() + headerGap + tile.titleLabel()->sizeHint().width() +
           headerGap + dotWidth;
}

}  // namespace

SpeedMetricsGrid::SpeedMetricsGrid(std::string serviceName, QWidget* parent)
    : QWidget(parent), serviceName_(std::move(serviceName)), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(spacing);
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
        // Up to two lines where a column is narrow; every tile takes as many
        // as the longest needs (fit), so that all keep one height. The whole
        // footnote is in its tooltip too.
        if (auto* foot = tile->footnoteLabel()) {
            foot->setMaxLines(footnoteLines);
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            foot->setSizePolicy(policy);
            if (c.footnote != " ") PlainTooltip::set(*foot, c.footnote);
        }
        tiles_.push_back(tile);
    }
    columns_ = columnsFor(width());
    place();
    fitFootnotes(width());
}

int SpeedMetricsGrid::columnsFor(int width) const {
    int need = 0;
    for (const auto* tile : tiles_) need = std::max(need, headerNeed(*tile));
    for (int columns = 3; columns > 1; --columns)
        if ((width - spacing * (columns - 1)) / columns >= need) return columns;
    return 1;
}

void SpeedMetricsGrid::fitFootnotes(int width) {
    const int inner = (width - spacing * (columns_ - 1)) / columns_ - tilePadding;
    int lines = 1;
    for (const auto* tile : tiles_)
        if (const auto* foot = tile->footnoteLabel()) lines = std::max(lines, foot->lineCount(inner));
    for (auto* tile : tiles_)
        if (auto* foot = tile->footnoteLabel()) {
            const QFontMetricsF m(foot->labelFont());
            foot->setMinimumHeight(static_cast<int>(std::ceil(m.lineSpacing() * lines - m.leading())));
        }
}

void SpeedMetricsGrid::place() {
    for (auto* tile : tiles_) grid_->removeWidget(tile);
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, 0);
    for (int c = 0; c < columns_; ++c) grid_->setColumnStretch(c, 1);
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        grid_->addWidget(tiles_[i], static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
}

void SpeedMetricsGrid::resizeEvent(QResizeEvent* event) {
    const int columns = columnsFor(event->size().width());
    if (columns != columns_) {
        columns_ = columns;
        place();
    }
    fitFootnotes(event->size().width());
    QWidget::resizeEvent(event);
}

}  // namespace kestrava
