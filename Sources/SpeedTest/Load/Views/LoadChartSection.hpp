#pragma once
#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QBoxLayout;
class QLabel;

namespace kestrava {

class LoadViewText;

// Frames one chart on the dashboard: a first row with the title and a colour
// legend, then the chart at a fixed 150 points. Legend colours are read from
// the palette at paint time, so they follow the appearance.
class LoadChartSection : public QWidget {
public:
    struct LegendEntry {
        QString name;
        std::function<QColor(const QPalette&)> color;
    };

    LoadChartSection(const QString& title, std::vector<LegendEntry> legend, QWidget* content,
                     QWidget* parent = nullptr);

    static constexpr int chartHeight = 150;
    static constexpr int dotSize = 7;

    QWidget* content() const { return content_; }
    LoadViewText* titleLabel() const { return title_; }
    // One widget per legend entry, in legend order; each holds the dot and the name.
    const std::vector<QWidget*>& legendEntries() const { return entries_; }
    // Whether the legend stands beside the title (else below it, one entry a line).
    bool legendBesideTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int oneLineWidth() const;

    LoadViewText* title_ = nullptr;
    std::vector<QWidget*> entries_;
    std::vector<QLabel*> names_;
    QBoxLayout* row_ = nullptr;
    QBoxLayout* legend_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace kestrava
