#pragma once
#include "SpeedTest/Views/Speed/Logic/MetricTileContent.hpp"
#include "SpeedTest/Views/Speed/Logic/SpeedFigures.hpp"

#include <QWidget>
#include <string>
#include <vector>

class QGridLayout;

namespace kestrava {

class MetricTile;

// The metric tiles of a speed test in equal columns 12 points apart: three
// where every tile's title fits whole beside its symbol and grade, else two,
// else one; rebuilt whenever the figures change. A footnote takes a second
// line where its column is narrow, and every tile as many as the longest.
class SpeedMetricsGrid : public QWidget {
public:
    explicit SpeedMetricsGrid(std::string serviceName = std::string(SpeedTestResult::internetServiceName),
                              QWidget* parent = nullptr);

    void setFigures(const SpeedFigures& figures);
    const std::vector<MetricTileContent>& contents() const { return contents_; }
    const std::vector<MetricTile*>& tiles() const { return tiles_; }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int columnsFor(int width) const;
    void fitFootnotes(int width);

    std::string serviceName_;
    QGridLayout* grid_;
    std::vector<MetricTileContent> contents_;
    std::vector<MetricTile*> tiles_;
    int columns_ = 3;
};

}  // namespace kestrava
