#include "DesignSystem/KeyValueRow.hpp"

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace kestrava {

bool KeyValueRow::showsCopyButton(const QString& value, bool copyable) {
    return copyable && value != QStringLiteral("—");
}

KeyValueRow::KeyValueRow(const QString& key, const QString& value, bool monospaced, bool copyable, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    key_ = new TextLabel(key, this);
    key_->setLabelFont(Typography::font(TextStyle::callout));
    key_->setTone(TextLabel::Tone::secondary);
    key_->setMinimumWidth(110);
    key_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    value_ = new QLabel(this);
    value_->setTextFormat(Qt::PlainText);
    value_->setText(value);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setWordWrap(false);
    QFont valueFont = Typography::font(TextStyle::body);
    if (monospaced) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(valueFont.pixelSize());
        valueFont = mono;
    }
    value_->setFont(valueFont);
    value_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    value_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // First-baseline alignment: lift the smaller key by the difference of descents.
    double lift = QFontMetricsF(valueFont).descent() - QFontMetricsF(key_->labelFont()).descent();
    key_->setContentsMargins(0, 0, 0, 0);
    auto* keyHolder = new QVBoxLayout;
    keyHolder->setContentsMargins(0, 0, 0, static_cast<int>(std::lround(std::max(0.0, lift))));
    keyHolder->addWidget(key_);
    row->addLayout(keyHolder);
    row->setAlignment(keyHolder, Qt::AlignBottom);
    row->addWidget(value_, 1, Qt::AlignBottom);
    if (showsCopyButton(value, copyable)) {
        copy_ = new CopyButton(value, this);
        copy_->setRevealed(false);
        row->addWidget(copy_, 0, Qt::AlignVCenter);
    }
}

void KeyValueRow::setHovering(bool on) {
    hovering_ = on;
    if (copy_) copy_->setRevealed(on);
}

void KeyValueRow::enterEvent(QEnterEvent*) { setHovering(true); }
void KeyValueRow::leaveEvent(QEvent*) { setHovering(false); }

}  // namespace kestrava
