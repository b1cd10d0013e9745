#include "DesignSystem/PhaseSteps.hpp"

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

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
        setToolTip(step.title);
        setAccessibleName(step.title);
    }

    // Width with and without its title, whatever it shows now.
    int width(bool withTitle) const {
        const int bare = 20 + symbol_->sizeHint().width();
        if (!withTitle) return bare;
        QFont bold = Typography::font(TextStyle::callout, QFont::DemiBold);
        return bare + 6 + QFontMetrics(bold).horizontalAdvance(step_.title) + 2;
    }
    void showTitle(bool on) { title_->setVisible(on); }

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
    // The row decides its own minimum: it can always fall back to symbols.
    row->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProgress(std::move(currentID), std::move(completedIDs));
}

int PhaseSteps::rowWidth(bool compact) const {
    int width = 0;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool titled = !compact || state(i).titleEmphasised();
        width += chips_[i]->width(titled);
    }
    if (compact) {
        // Room for whichever step becomes current.
        int widest = 0;
        for (auto* chip : chips_) widest = std::max(widest, chip->width(true) - chip->width(false));
        int current = 0;
        for (std::size_t i = 0; i < chips_.size(); ++i)
            if (state(i).titleEmphasised()) current = chips_[i]->width(true) - chips_[i]->width(false);
        width += widest - current;
    }
    const int chevron = chevrons_ > 0 ? layout()->itemAt(1)->sizeHint().width() : 0;
    const int items = static_cast<int>(chips_.size() + chevrons_);
    return width + chevron * static_cast<int>(chevrons_) + 8 * std::max(0, items - 1);
}

QSize PhaseSteps::sizeHint() const { return {rowWidth(false), layout()->sizeHint().height()}; }

QSize PhaseSteps::minimumSizeHint() const { return {rowWidth(true), layout()->minimumSize().height()}; }

void PhaseSteps::setCompact(bool compact) {
    compact_ = compact;
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->showTitle(!compact || state(i).titleEmphasised());
    layout()->invalidate();
}

void PhaseSteps::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < rowWidth(false);
    if (compact != compact_) setCompact(compact);
}

void PhaseSteps::setProgress(std::optional<std::string> currentID, std::set<std::string> completedIDs) {
    currentID_ = std::move(currentID);
    completedIDs_ = std::move(completedIDs);
    for (std::size_t i = 0; i < chips_.size(); ++i) chips_[i]->apply(state(i));
    if (compact_) setCompact(true);
}

QWidget* PhaseSteps::chip(std::size_t index) const { return chips_.at(index); }

PhaseStepState PhaseSteps::state(std::size_t index) const {
    return PhaseStepState::of(steps_.at(index).id, currentID_, completedIDs_);
}

}  // namespace kestrava
