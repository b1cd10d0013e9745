#pragma once
#include <QWidget>

#include "SpeedTest/Map/PathMap/PathMap.hpp"

namespace kestrava {

class TextLabel;

// One link of the strip: the line in the medium's width and pattern with its
// symbol in the middle, the title and the headline below.
class PathSegmentView : public QWidget {
    Q_OBJECT
public:
    explicit PathSegmentView(PathMap::Segment segment, QWidget* parent = nullptr);

    static constexpr int bandHeight = 44;
    static constexpr int padding = 4;
    static constexpr int minimumWidth = 84;
    const PathMap::Segment& segment() const { return segment_; }
    TextLabel* titleLabel() const { return title_; }
    TextLabel* headlineLabel() const { return headline_; }
    // The text as drawn: a figure kept with its unit, "Wi-Fi" whole.
    static QString shown(const std::string& text);
    // The title already ends with the headline's figure: it is not repeated.
    static bool titleCarriesHeadline(const PathMap::Segment& segment);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    PathMap::Segment segment_;
    TextLabel* title_;
    TextLabel* headline_ = nullptr;
};

}  // namespace kestrava
