#include "SpeedTest/Map/PathMapViews/PathNodeView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

namespace kestrava {

namespace {
TextLabel* centred(const QString& text, const QFont& font, int lines, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(font);
    label->setMaxLines(lines);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}
}  // namespace

PathNodeView::PathNodeView(PathMap::Node node, QWidget* parent) : QWidget(parent), node_(std::move(node)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, badgeSize + 4, 0, 0);
    stack->setSpacing(4);
    title_ = centred(PathMapStyle::unbroken(node_.title), Typography::font(TextStyle::caption, QFont::DemiBold), 0,
                     this);
    stack->addWidget(title_);
    if (node_.name) {
        name_ = centred(QString::fromStdString(*node_.name), Typography::font(TextStyle::caption2), 2, this);
        name_->setTone(TextLabel::Tone::secondary);
        stack->addWidget(name_);
    }
    if (node_.address) {
        address_ = centred(QString::fromStdString(*node_.address), Typography::font(TextStyle::caption2), 1, this);
        address_->setTone(TextLabel::Tone::secondary);
        address_->setTabularDigits(true);
        address_->setMinimumScaleFactor(0.8);
        stack->addWidget(address_);
    }
    stack->addStretch(1);
}

void PathNodeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A name or address cut short keeps its whole text in a tooltip.
    QStringList whole;
    for (TextLabel* label : {title_, name_, address_})
        if (label && label->isTruncated(width())) whole << label->text();
    setToolTip(whole.join('\n'));
}

void PathNodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = PathMapStyle::color(node_.kind, palette());
    const QRectF badge((width() - badgeSize) / 2.0, 0, badgeSize, badgeSize);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(color, node_.inferred ? 0.08 : 0.15));
    p.drawEllipse(badge);
    QPen border(Theme::withOpacity(color, 0.7), 1.2);
    if (node_.inferred) border.setDashPattern({3 / 1.2, 3 / 1.2});
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(badge.adjusted(0.6, 0.6, -0.6, -0.6));
    SymbolIcon::paint(p, badge, PathMapStyle::symbol(node_.kind), color, 19);
}

}  // namespace kestrava
