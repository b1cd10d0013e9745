#include "DesignSystem/PageHeader.hpp"

#include "DesignSystem/FeatureIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrava {

QString PageHeader::titleText(Feature feature, const std::optional<QString>& title) {
    return title ? *title
                 : QString::fromUtf8(FeatureCatalog::title(feature).data(),
                                     static_cast<int>(FeatureCatalog::title(feature).size()));
}

QString PageHeader::subtitleText(Feature feature, const std::optional<QString>& subtitle) {
    return subtitle ? *subtitle
                    : QString::fromUtf8(FeatureCatalog::subtitle(feature).data(),
                                        static_cast<int>(FeatureCatalog::subtitle(feature).size()));
}

namespace {
// Beside the actions the texts keep at least this much width; with less the
// subtitle would be cut at two short lines.
constexpr int minimumTextWidth = 300;
}  // namespace

PageHeader::PageHeader(Feature feature, const std::optional<QString>& title, const std::optional<QString>& subtitle,
                       QWidget* parent)
    : QWidget(parent) {
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    icon_ = new FeatureIcon(feature, 44, this);
    // The icon's shadow margin counts towards the 12 points before the texts.
    grid_->addWidget(icon_, 0, 0, Qt::AlignVCenter);
    grid_->setColumnMinimumWidth(1, std::max(0, 12 - icon_->margin()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new TextLabel(titleText(feature, title), this);
    title_->setLabelFont(Typography::font(TextStyle::title2, QFont::Bold));
    title_->setMaxLines(0);
    subtitle_ = new TextLabel(subtitleText(feature, subtitle), this);
    subtitle_->setLabelFont(Typography::font(TextStyle::callout));
    subtitle_->setTone(TextLabel::Tone::secondary);
    subtitle_->setMaxLines(2);
    texts->addStretch(1);  // the two lines stay together, centred on the icon
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    texts->addStretch(1);
    grid_->addLayout(texts, 0, 2);
    grid_->setColumnStretch(2, 1);
    grid_->setColumnMinimumWidth(3, 16);  // the spacer's minimum
    actionsBox_ = new QWidget(this);
    actions_ = new QHBoxLayout(actionsBox_);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(8);
    grid_->addWidget(actionsBox_, 0, 4, Qt::AlignVCenter);
}

void PageHeader::addAction(QWidget* action) {
    action->setParent(actionsBox_);
    actions_->addWidget(action, 0, Qt::AlignVCenter);
    arrange(width());
}

void PageHeader::arrange(int width) {
    const int fixed = grid_->columnMinimumWidth(1) + icon_->sizeHint().width() + 16;
    const bool below = actions_->count() > 0 && width - fixed - actionsBox_->sizeHint().width() < minimumTextWidth;
    if (below == below_) return;
    below_ = below;
    grid_->removeWidget(actionsBox_);
    if (below) {
        grid_->setColumnMinimumWidth(3, 0);
        grid_->setRowMinimumHeight(1, 10);
        grid_->addWidget(actionsBox_, 2, 2, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        grid_->setColumnMinimumWidth(3, 16);
        grid_->setRowMinimumHeight(1, 0);
        grid_->addWidget(actionsBox_, 0, 4, Qt::AlignVCenter);
    }
    // Under the texts nothing stands beside the subtitle: it takes the lines it needs.
    subtitle_->setMaxLines(below ? 0 : 2);
    updateGeometry();
}

void PageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

}  // namespace kestrava
