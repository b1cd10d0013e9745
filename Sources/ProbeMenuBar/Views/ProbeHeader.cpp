#include "ProbeMenuBar/Views/ProbeHeader.hpp"

#include "DesignSystem/StatusDot.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrava {

QColor ProbeHeader::dotColor(const ProbeViewState& state, const QPalette& palette) {
    if (state.serverState.isFailed()) return ProbeTint::problem();
    if (state.status.load) return ProbeTint::load();
    if (state.status.live) return ProbeTint::testing();
    if (state.hasProblem) return ProbeTint::attention();
    if (state.serverState.kind == ProbeAppServerState::Kind::starting) return Theme::secondary(palette);
    return ProbeTint::ready();
}

ProbeHeader::ProbeHeader(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(34, 34);
    icon_->setPixmap(ProbeAppIcon::pixmap(34));
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new TextLabel(QStringLiteral("Kestrava Probe"), this);
    name->setLabelFont(Typography::font(TextStyle::headline));
    texts->addWidget(name);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    dot_ = new StatusDot(Theme::secondary(palette()), false, this);
    headline_ = new TextLabel({}, this);
    headline_->setLabelFont(Typography::font(TextStyle::callout));
    headline_->setTone(TextLabel::Tone::secondary);
    headline_->setMaxLines(2);
    headline_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(dot_, 0, Qt::AlignVCenter);
    line->addWidget(headline_, 1, Qt::AlignVCenter);
    texts->addLayout(line);
    row->addLayout(texts, 1);
    state_.headline.clear();
    apply(ProbeViewState{});
}

void ProbeHeader::apply(const ProbeViewState& state) {
    state_ = state;
    dotColor_ = dotColor(state, palette());
    dot_->setColor(dotColor_);
    dot_->setPulsing(state.isBusy);
    headline_->setText(QString::fromStdString(state.headline));
    // While figures change, the line keeps the height of its two lines, so
    // that the panel does not jump as digits come and go.
    if (state.isBusy)
        headline_->setFixedHeight(2 * QFontMetrics(headline_->font()).lineSpacing());
    else {
        headline_->setMinimumHeight(0);
        headline_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    setAccessibleName(QStringLiteral("Kestrava Probe: ") + headline_->text());
}

void ProbeHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && dot_) {
        dotColor_ = dotColor(state_, palette());
        dot_->setColor(dotColor_);
    }
    QWidget::changeEvent(event);
}

}  // namespace kestrava
