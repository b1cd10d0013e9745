#include "ProbeMenuBar/Views/MenuSectionLabel.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QHBoxLayout>

namespace kestrava {

MenuSectionLabel::MenuSectionLabel(const QString& text, std::optional<QString> trailing, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    text_ = new TextLabel(text.toUpper(), this);
    text_->setLabelFont(Typography::font(TextStyle::caption, QFont::DemiBold));
    text_->setTone(TextLabel::Tone::secondary);
    row->addWidget(text_, 0, Qt::AlignBottom);
    row->addStretch(1);
    if (trailing) {
        trailing_ = new TextLabel(*trailing, this);
        trailing_->setLabelFont(Typography::font(TextStyle::caption));
        trailing_->setTone(TextLabel::Tone::tertiary);
        row->addWidget(trailing_, 0, Qt::AlignBottom);
    }
    setAccessibleName(trailing ? text + QStringLiteral(", ") + *trailing : text);
    setAccessibleDescription(QStringLiteral("heading"));
}

}  // namespace kestrava
