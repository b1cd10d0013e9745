#include "SpeedTest/Load/Views/LoadTipsSection.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "DesignSystem/DisclosureToggle.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Logic/LoadResultTexts.hpp"

namespace kestrava {

LoadTipsSection::LoadTipsSection(const std::vector<LoadTip>& tips, QWidget* parent) : QWidget(parent) {
    if (tips.empty()) {
        setVisible(false);
        setFixedHeight(0);
        return;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    toggle_ = new DisclosureToggle(QString::fromStdString(LoadResultTexts::tipsTitle(tips.size())), "lightbulb",
                                       Typography::font(TextStyle::subheadline, QFont::DemiBold),
                                       TextLabel::Tone::primary, this);
    toggle_->setObjectName(QStringLiteral("tipsToggle"));
    toggle_->setChecked(true);
    outer->addWidget(toggle_, 0, Qt::AlignLeft);
    content_ = new QWidget(this);
    auto* entries = new QVBoxLayout(content_);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(12);
    const QColor tint = Theme::mark(FeatureCatalog::tint(Feature::load));
    for (const auto& tip : tips) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(8);
        auto* wrench = new SymbolView("wrench.and.screwdriver", 13, content_);
        wrench->setColor(tint);
        wrench->setFixedWidth(16);
        entry->addWidget(wrench, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        text->addWidget(
            new LoadViewText(QString::fromStdString(tip.title), TextStyle::callout, QFont::DemiBold, content_));
        text->addWidget(
            new LoadViewText(QString::fromStdString(tip.advice), TextStyle::callout, QFont::Normal, content_));
        text->addWidget(new LoadViewText(QStringLiteral("Para o técnico: ") + QString::fromStdString(tip.technical),
                                         TextStyle::caption, QFont::Normal, content_, LoadViewText::Tone::secondary));
        entry->addLayout(text, 1);
        entries->addLayout(entry);
    }
    outer->addWidget(content_);
    connect(toggle_, &QToolButton::toggled, this, &LoadTipsSection::setExpanded);
}

bool LoadTipsSection::expanded() const { return content_ && content_->isVisibleTo(this); }

void LoadTipsSection::setExpanded(bool on) {
    if (!content_) return;
    toggle_->setChecked(on);
    content_->setVisible(on);
}

}  // namespace kestrava
