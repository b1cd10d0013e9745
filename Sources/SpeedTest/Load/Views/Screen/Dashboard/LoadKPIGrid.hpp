#pragma once
#include <QWidget>
#include <vector>

#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureTile.hpp"

namespace kestrava {

class LoadTestModel;
class MetricTile;

// The seven figure tiles of a live run, flowing into as many columns as the
// width holds, 12 points apart. A column is wide enough for the longest
// title beside its symbol and grade dot ("CPU deste computador").
class LoadKPIGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumColumn = 210;
    static constexpr int spacing = 12;

    explicit LoadKPIGrid(QWidget* parent = nullptr);

    void refresh(const LoadTestModel& model);
    // The tiles as last given; rebuilt only when one changes.
    const std::vector<LoadFigureTile>& tiles() const { return tiles_; }
    const std::vector<MetricTile*>& tileWidgets() const { return widgets_; }
    static int columnsFor(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    // Lays the tiles out at `width`; returns the height they take.
    int place(int width, bool apply) const;

    std::vector<LoadFigureTile> tiles_;
    std::vector<MetricTile*> widgets_;
};

}  // namespace kestrava
