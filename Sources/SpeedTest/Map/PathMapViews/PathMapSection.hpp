#pragma once
#include <QWidget>

#include "DesignSystem/DisclosureToggle.hpp"
#include "SpeedTest/Map/PathMap/PathMap.hpp"

class QScrollArea;

namespace kestrava {

class PathMapDetails;
class PathMapDiagram;
class PathMapFindings;
class TextLabel;

// A whole map: heading with its date, the strip (scrolling sideways when
// wider than the room), the findings, the "Trecho a trecho" details that fold
// away, and the footnote; on a card of its own or on an inset surface.
class PathMapSection : public QWidget {
    Q_OBJECT
public:
    PathMapSection(const PathMap& map, bool detailsExpanded, bool asCard, QWidget* parent = nullptr);

    static constexpr const char* heading = "Mapa da rede até o Probe";
    static constexpr const char* detailsTitle = "Trecho a trecho";

    bool asCard() const { return asCard_; }
    bool showsDetails() const;
    void setShowsDetails(bool on);
    PathMapDiagram* diagram() const { return diagram_; }
    QScrollArea* strip() const { return strip_; }
    PathMapFindings* findings() const { return findings_; }
    PathMapDetails* details() const { return details_; }
    DisclosureToggle* disclosure() const { return disclosure_; }
    TextLabel* dateLabel() const { return date_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void fitStrip();

    bool asCard_;
    PathMapDiagram* diagram_;
    QScrollArea* strip_;
    PathMapFindings* findings_;
    DisclosureToggle* disclosure_;
    QWidget* detailsBox_;
    PathMapDetails* details_;
    TextLabel* date_;
};

}  // namespace kestrava
