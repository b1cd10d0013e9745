#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDetails.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapDiagram.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapFindings.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

namespace kestrava {

PathMapSection::PathMapSection(const PathMap& map, bool detailsExpanded, bool asCard, QWidget* parent)
    : QWidget(parent), asCard_(asCard) {
    auto* stack = new QVBoxLayout(this);
    const int pad = asCard ? 16 : 12;
    const int shadow = asCard ? Surfaces::shadowMargin : 0;
    stack->setContentsMargins(pad, pad, pad, pad + shadow);
    stack->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* symbol = new SymbolView(std::string(FeatureCatalog::systemImage(Feature::pathMap)),
                                  Typography::pointSize(TextStyle::subheadline), this);
    symbol->setColor(PathMapStyle::pathMapTint());
    head->addWidget(symbol);
    auto* title = new TextLabel(heading, this);
    title->setLabelFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    head->addWidget(title, 1);
    date_ = new TextLabel(QStringLiteral("medido em ") + QString::fromStdString(Fmt::dateTime(map.date)), this);
    date_->setLabelFont(Typography::font(TextStyle::caption));
    date_->setTone(TextLabel::Tone::secondary);
    head->addWidget(date_);
    stack->addLayout(head);

    diagram_ = new PathMapDiagram(map, PathMapDiagram::defaultNodeWidth);
    strip_ = new QScrollArea(this);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip_->setWidget(diagram_);
    strip_->viewport()->setAutoFillBackground(false);
    diagram_->setAutoFillBackground(false);
    strip_->setAccessibleName(diagram_->accessibleName());
    stack->addWidget(strip_);

    findings_ = new PathMapFindings(map.findings, this);
    stack->addWidget(findings_);

    // The flat chevron the other result groups open and close under.
    disclosure_ =
        new DisclosureToggle(QString::fromUtf8(detailsTitle), std::string(),
                             Typography::font(TextStyle::callout, QFont::Medium), TextLabel::Tone::primary, this);
    stack->addWidget(disclosure_, 0, Qt::AlignLeft);
    detailsBox_ = new QWidget(this);
    auto* box = new QVBoxLayout(detailsBox_);
    box->setContentsMargins(0, 8, 0, 0);
    details_ = new PathMapDetails(map, detailsBox_);
    box->addWidget(details_);
    stack->addWidget(detailsBox_);
    connect(disclosure_, &QToolButton::toggled, this, [this](bool on) { detailsBox_->setVisible(on); });
    disclosure_->setChecked(detailsExpanded);
    detailsBox_->setVisible(detailsExpanded);

    auto* foot = new TextLabel(
        QString::fromUtf8(PathMap::footnote.data(), static_cast<qsizetype>(PathMap::footnote.size())), this);
    foot->setLabelFont(Typography::font(TextStyle::caption));
    foot->setTone(TextLabel::Tone::secondary);
    foot->setMaxLines(0);
    stack->addWidget(foot);
    // Height the section is given beyond its content stays below the
    // footnote: without it the findings' rows took it and a lone finding's
    // text sank away from its symbol. It grows without asking for room.
    stack->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Preferred));
    stack->setStretch(stack->count() - 1, 1);
    fitStrip();
}

bool PathMapSection::showsDetails() const { return disclosure_->isChecked(); }
void PathMapSection::setShowsDetails(bool on) { disclosure_->setChecked(on); }

void PathMapSection::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitStrip();
}

// The strip squeezes its nodes and segments before it scrolls, so that a
// narrow window still shows the probe; it is as tall as the diagram, plus the
// scroll bar when it scrolls all the same.
void PathMapSection::fitStrip() {
    const int room = strip_->width();
    if (room > 0) diagram_->fitTo(room);
    const int natural = diagram_->minimumWidth();
    const int w = std::max(room, natural);
    int h = diagram_->heightForWidth(w);
    if (h <= 0) h = diagram_->sizeHint().height();
    if (room > 0 && natural > room) h += strip_->horizontalScrollBar()->sizeHint().height();
    strip_->setFixedHeight(h);
}

void PathMapSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (asCard_) {
        const QRectF shape = QRectF(rect()).adjusted(0, 0, 0, -Surfaces::shadowMargin);
        Surfaces::paintCardBackground(p, shape, 16, palette());
    } else {
        Surfaces::paintInsetBackground(p, rect(), 10, palette());
    }
}

}  // namespace kestrava
