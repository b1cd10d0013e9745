#include "DesignSystem/SectionTitle.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <cmath>

namespace kestrava {

SectionTitle::SectionTitle(const QString& text, std::optional<QString> detail, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    text_ = new TextLabel(text, this);
    text_->setLabelFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    row->addWidget(text_, 0, Qt::AlignBottom);
    if (detail) {
        detail_ = new TextLabel(*detail, this);
        detail_->setLabelFont(Typography::font(TextStyle::callout));
        detail_->setTone(TextLabel::Tone::secondary);
        // Baseline alignment: lift the smaller text by the difference of descents.
        double lift = QFontMetricsF(text_->labelFont()).descent() - QFontMetricsF(detail_->labelFont()).descent();
        auto* holder = new QVBoxLayout;
        holder->setContentsMargins(0, 0, 0, static_cast<int>(std::lround(std::max(0.0, lift))));
        holder->addWidget(detail_);
        row->addLayout(holder);
        row->setAlignment(holder, Qt::AlignBottom);
    }
    row->addStretch(1);
}

}  // namespace kestrava
