#include "ProbeMenuBar/Views/CheckBadge.hpp"

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include <QHBoxLayout>

namespace kestrava {

const char* CheckBadge::symbolName(State state) noexcept {
    switch (state) {
    case State::ok: return "checkmark.circle.fill";
    case State::pending: return "exclamationmark.circle.fill";
    case State::problem: return "xmark.circle.fill";
    case State::checking: return "";
    }
    return "";
}

QColor CheckBadge::color(State state) {
    switch (state) {
    case State::ok: return ProbeTint::ready();
    case State::pending: return ProbeTint::attention();
    case State::problem: return ProbeTint::problem();
    case State::checking: break;
    }
    return {};
}

CheckBadge::CheckBadge(State state, const QString& text, QWidget* parent) : QWidget(parent), state_(state) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    mark_ = new SymbolView("checkmark.circle.fill", Typography::pointSize(TextStyle::callout) + 2, this);
    // The spinner takes the mark's place and width, so that the text of a
    // running check lines up with the texts of the others.
    auto* spinnerSlot = new QWidget(this);
    spinnerSlot->setFixedSize(mark_->sizeHint());
    auto* slotLayout = new QHBoxLayout(spinnerSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new ActivitySpinner(10, spinnerSlot);
    slotLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    text_ = new TextLabel({}, this);
    text_->setLabelFont(Typography::font(TextStyle::callout, QFont::Medium));
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    row->addWidget(spinnerSlot, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    set(state, text);
}

void CheckBadge::set(State state, const QString& text) {
    state_ = state;
    const bool checking = state == State::checking;
    mark_->setVisible(!checking);
    spinner_->parentWidget()->setVisible(checking);
    spinner_->setVisible(checking);
    if (!checking) {
        mark_->setSymbol(symbolName(state));
        mark_->setColor(color(state));
    }
    text_->setText(text);
    setAccessibleName(text);
}

QString CheckBadge::text() const { return text_->text(); }

}  // namespace kestrava
