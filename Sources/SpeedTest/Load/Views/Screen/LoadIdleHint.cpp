#include "SpeedTest/Load/Views/Screen/LoadIdleHint.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStepBadge.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadIdleHintContent.hpp"

namespace kestrava {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

LoadIdleHint::LoadIdleHint(LoadPanelMode panel, QWidget* parent)
    : Card(q(LoadIdleHintContent::title), std::string(LoadIdleHintContent::symbol), 16, nullptr, parent),
      panel_(panel) {
    auto* box = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new LoadStepBadge(i + 1, box), 0, Qt::AlignTop);
        auto* text = new TextLabel({}, box);
        text->setLabelFont(Typography::font(TextStyle::callout));
        text->setMaxLines(0);
        row->addWidget(text, 1);
        stack->addLayout(row);
        steps_.push_back(text);
    }
    note_ = new TextLabel({}, box);
    note_->setLabelFont(Typography::font(TextStyle::caption));
    note_->setTone(TextLabel::Tone::secondary);
    note_->setMaxLines(0);
    stack->addWidget(note_);
    addContent(box);
    setPanel(panel);
}

void LoadIdleHint::setPanel(LoadPanelMode panel) {
    panel_ = panel;
    const auto content = LoadIdleHintContent::make(panel);
    for (std::size_t i = 0; i < steps_.size(); ++i) steps_[i]->setText(q(content.steps[i]));
    note_->setText(q(content.note));
}

}  // namespace kestrava
