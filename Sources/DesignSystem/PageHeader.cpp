#include "DesignSystem/PageHeader.hpp"

#include "DesignSystem/FeatureIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QHBoxLayout>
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

PageHeader::PageHeader(Feature feature, const std::optional<QString>& title, const std::optional<QString>& subtitle,
                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    icon_ = new FeatureIcon(feature, 44, this);
    // The icon's shadow margin counts towards the 12 points before the texts.
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addSpacing(std::max(0, 12 - icon_->margin()));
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
    row->addLayout(texts, 1);
    row->addSpacing(16);  // the spacer's minimum
    actions_ = new QHBoxLayout;
    actions_->setSpacing(8);
    row->addLayout(actions_);
}

void PageHeader::addAction(QWidget* action) {
    action->setParent(this);
    actions_->addWidget(action, 0, Qt::AlignVCenter);
}

}  // namespace kestrava
