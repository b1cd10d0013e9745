#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Map/PathMapViews/PathNodeView.hpp"
#include "SpeedTest/Map/PathMapViews/PathSegmentView.hpp"

namespace kestrava {

PathMapDiagram::PathMapDiagram(PathMap map, double nodeWidth, QWidget* parent)
    : QWidget(parent), map_(std::move(map)), nodeWidth_(nodeWidth) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (std::size_t i = 0; i < map_.nodes.size(); ++i) {
        auto* node = new PathNodeView(map_.nodes[i], this);
        node->setFixedWidth(static_cast<int>(std::lround(nodeWidth_)));
        node->setAccessibleName(QString());
        nodes_.push_back(node);
        row->addWidget(node, 0, Qt::AlignTop);
        if (i < map_.segments.size()) {
            auto* segment = new PathSegmentView(map_.segments[i], this);
            segments_.push_back(segment);
            row->addWidget(segment, 1, Qt::AlignTop);
        }
    }
    setAccessibleName(accessibleText(map_));
    setMinimumWidth(naturalWidth());
}

int PathMapDiagram::naturalWidth() const {
    return static_cast<int>(nodes_.size()) * static_cast<int>(std::lround(nodeWidth_)) +
           static_cast<int>(segments_.size()) * PathSegmentView::minimumWidth;
}

int PathMapDiagram::compactWidth() const {
    const int node = std::min(compactNodeWidth, static_cast<int>(std::lround(nodeWidth_)));
    return static_cast<int>(nodes_.size()) * node + static_cast<int>(segments_.size()) * compactSegmentWidth;
}

void PathMapDiagram::fitTo(int width) {
    const int natural = naturalWidth(), compact = compactWidth();
    // 0: full size; 1: compact. Nodes and segments give up the same share.
    const double squeeze =
        natural <= compact ? 0.0 : std::clamp(double(natural - width) / double(natural - compact), 0.0, 1.0);
    const double full = nodeWidth_;
    const double node = full - squeeze * (full - std::min<double>(compactNodeWidth, full));
    const int segment = static_cast<int>(
        std::floor(PathSegmentView::minimumWidth - squeeze * (PathSegmentView::minimumWidth - compactSegmentWidth)));
    const int nodePx = static_cast<int>(std::floor(node));
    for (auto* n : nodes_) n->setFixedWidth(nodePx);
    for (auto* s : segments_) s->setMinimumWidth(segment);
    setMinimumWidth(static_cast<int>(nodes_.size()) * nodePx + static_cast<int>(segments_.size()) * segment);
}

QString PathMapDiagram::accessibleText(const PathMap& map) {
    return QStringLiteral("Caminho: ") + QString::fromStdString(map.summaryLine());
}

QImage PathMapDiagram::image(const PathMap& map, double nodeWidth, const QPalette& palette, int width,
                             double devicePixelRatio) {
    PathMapDiagram diagram(map, nodeWidth);
    diagram.setAttribute(Qt::WA_DontShowOnScreen);
    diagram.setPalette(palette);
    const int w = std::max(width, diagram.naturalWidth());
    const int h = std::max(1, diagram.heightForWidth(w) > 0 ? diagram.heightForWidth(w) : diagram.sizeHint().height());
    diagram.resize(w, h);
    diagram.layout()->activate();
    QImage out(
        QSize(static_cast<int>(std::ceil(w * devicePixelRatio)), static_cast<int>(std::ceil(h * devicePixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Theme::windowBackground(palette));
    diagram.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

}  // namespace kestrava
