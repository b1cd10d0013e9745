#include "DesignSystem/PhaseSteps.hpp"

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QHBoxLayout>
#include <QPainter>

namespace kestrava {

class PhaseSteps::Chip : public QWidget {
public:
    Chip(const Step& step, QWidget* parent) : QWidget(parent), step_(step) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(6);
        symbol_ = new SymbolView(step.systemImage, Typography::pointSize(TextStyle::callout) * 1.2, this);
        title_ = new TextLabel(step.title, this);
        row->addWidget(symbol_);
        row->addWidget(title_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void apply(PhaseStepState state) {
        state_ = state;
        symbol_->setSymbol(std::string(state.symbol(step_.systemImage)));
        if (state.symbolInTint())
            symbol_->setColor(step_.tint);
        else
            symbol_->setTone(TextLabel::Tone::secondary);
        symbol_->setPulsing(state.pulses());
        title_->setLabelFont(
            Typography::font(TextStyle::callout, state.titleEmphasised() ? QFont::DemiBold : QFont::Normal));
        title_->setTone(state.titleEmphasised() ? TextLabel::Tone::primary : TextLabel::Tone::secondary);
        update();
    }

    PhaseStepState state_;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!state_.filled()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(step_.tint, 0.13));
        QRectF r = QRectF(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    Step step_;
    SymbolView* symbol_;
    TextLabel* title_;
};

PhaseSteps::PhaseSteps(std::vector<Step> steps, std::optional<std::string> currentID,
                       std::set<std::string> completedIDs, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        auto* chip = new Chip(steps_[i], this);
        chips_.push_back(chip);
        row->addWidget(chip, 0, Qt::AlignVCenter);
        if (i + 1 < steps_.size()) {
            auto* chevron = new SymbolView("chevron.right", Typography::pointSize(TextStyle::caption2) * 1.2, this);
            chevron->setTone(TextLabel::Tone::tertiary);
            row->addWidget(chevron, 0, Qt::AlignVCenter);
            ++chevrons_;
        }
    }
    row->addStretch(1);
    setProgress(std::move(currentID), std::move(completedIDs));
}

void PhaseSteps::setProgress(std::optional<std::string> currentID, std::set<std::string> completedIDs) {
    currentID_ = std::move(currentID);
    completedIDs_ = std::move(completedIDs);
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->apply(state(i));
}

QWidget* PhaseSteps::chip(std::size_t index) const { return chips_.at(index); }

PhaseStepState PhaseSteps::state(std::size_t index) const {
    return PhaseStepState::of(steps_.at(index).id, currentID_, completedIDs_);
}

}  // namespace kestrava
