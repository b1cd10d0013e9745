#pragma once
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <vector>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

namespace kestrava {

class PathNodeView;
class PathSegmentView;

// The strip of a path: each node at a fixed width, then the segment of the
// same position (when there is one) sharing the width left. Read out as one
// element, "Caminho: " and the map's summary.
class PathMapDiagram : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultNodeWidth = 118;

    explicit PathMapDiagram(PathMap map, double nodeWidth = defaultNodeWidth, QWidget* parent = nullptr);

    const PathMap& map() const { return map_; }
    double nodeWidth() const { return nodeWidth_; }
    const std::vector<PathNodeView*>& nodeViews() const { return nodes_; }
    const std::vector<PathSegmentView*>& segmentViews() const { return segments_; }
    // The strip at full size: nodes at their width, segments at theirs.
    int naturalWidth() const;
    // The narrowest the strip may be squeezed to before it has to scroll.
    int compactWidth() const;
    // Squeezes nodes and segments alike, as far as their compact widths, so
    // that the strip fits `width`; a wider room gives back the full size.
    void fitTo(int width);

    static constexpr int compactNodeWidth = 84;
    static constexpr int compactSegmentWidth = 56;

    static QString accessibleText(const PathMap& map);
    // The strip drawn at its natural width (or `width`, when wider) without a
    // window, in the palette's colours; needs a QApplication.
    static QImage image(const PathMap& map, double nodeWidth, const QPalette& palette, int width = 0,
                        double devicePixelRatio = 1);

private:
    PathMap map_;
    double nodeWidth_;
    std::vector<PathNodeView*> nodes_;
    std::vector<PathSegmentView*> segments_;
};

}  // namespace kestrava
