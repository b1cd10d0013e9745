#include "SpeedTest/Map/PathMapViews/PathSegmentView.hpp"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

namespace kestrava {

QString PathSegmentView::shown(const std::string& text) { return PathMapStyle::unbroken(text); }

bool PathSegmentView::titleCarriesHeadline(const PathMap::Segment& segment) {
    return segment.headline && !segment.headline->empty() && segment.title.ends_with(" · " + *segment.headline);
}

PathSegmentView::PathSegmentView(PathMap::Segment segment, QWidget* parent)
    : QWidget(parent), segment_(std::move(segment)) {
    setMinimumWidth(minimumWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, bandHeight + 3, padding, 0);
    stack->setSpacing(3);
    title_ = new TextLabel(shown(segment_.title), this);
    title_->setLabelFont(Typography::font(TextStyle::caption2, QFont::Medium));
    title_->setMaxLines(2);
    title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(title_);
    // "Cabo · 1 Gbps" needs no "1 Gbps" under it.
    if (segment_.headline && !titleCarriesHeadline(segment_)) {
        headline_ = new TextLabel(shown(*segment_.headline), this);
        headline_->setLabelFont(Typography::font(TextStyle::caption, QFont::DemiBold));
        headline_->setTabularDigits(true);
        // A squeezed strip shrinks "867 Mbps" a little before it cuts it.
        headline_->setMinimumScaleFactor(0.8);
        headline_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        stack->addWidget(headline_);
    }
    stack->addStretch(1);
    applyColors();
}

// The headline's colour may come from the palette (a routed stretch), so it
// follows the window's appearance rather than the one it was built in.
void PathSegmentView::applyColors() {
    if (headline_) headline_->setColor(Theme::readable(PathMapStyle::color(segment_, palette()), palette()));
}

void PathSegmentView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void PathSegmentView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = PathMapStyle::color(segment_, palette());
    const double width = PathMapStyle::lineWidth(segment_.medium);
    QPen line(Theme::withOpacity(color, 0.75), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    line.setMiterLimit(10);
    if (const auto dashes = PathMapStyle::dashes(segment_); !dashes.empty()) {
        // Qt counts dashes in pen widths.
        QList<qreal> pattern;
        for (double d : dashes) pattern << d / width;
        line.setDashPattern(pattern);
    }
    const double y = bandHeight / 2.0;
    p.setPen(line);
    p.drawLine(QPointF(padding, y), QPointF(this->width() - padding, y));
    const double symbol = 10, disc = symbol + 2 * 4;
    const QRectF back(this->width() / 2.0 - disc / 2, y - disc / 2, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::windowBackground(palette()));
    p.drawEllipse(back);
    SymbolIcon::paint(p, back, PathMapStyle::symbol(segment_.medium), color, symbol);
}

}  // namespace kestrava
