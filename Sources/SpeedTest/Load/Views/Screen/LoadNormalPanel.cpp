#include "SpeedTest/Load/Views/Screen/LoadNormalPanel.hpp"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadSettings/LoadSettings.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStepBadge.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadNormalPanelTexts.hpp"

namespace kestrava {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

TextLabel* quiet(const QString& text, TextStyle style, QFont::Weight weight, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(style, weight));
    label->setTone(TextLabel::Tone::secondary);
    return label;
}
}  // namespace

LoadNormalPanel::LoadNormalPanel(LoadTestModel& model, QWidget* parent)
    : Card(QString("Bombardeio"), std::string("burst"), 16, nullptr, parent), model_(model) {
    auto* box = new QWidget(this);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto* targetBlock = new QVBoxLayout;
    targetBlock->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->addWidget(quiet("Alvo", TextStyle::subheadline, QFont::Medium, box));
    heading->addStretch(1);
    progress_ = quiet({}, TextStyle::caption, QFont::Normal, box);
    progress_->setTabularDigits(true);
    heading->addWidget(progress_);
    targetBlock->addLayout(heading);
    auto* number = new QHBoxLayout;
    number->setSpacing(6);
    target_ = new TextLabel({}, box);
    target_->setLabelFont(Typography::system(44, QFont::DemiBold));
    target_->setTabularDigits(true);
    number->addWidget(target_, 0, Qt::AlignBottom);
    counting_ = new QVariantAnimation(this);
    counting_->setDuration(500);
    counting_->setEasingCurve(QEasingCurve::OutCubic);
    connect(counting_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        target_->setText(q(Fmt::integer(static_cast<std::int64_t>(std::llround(value.toDouble())))));
    });
    number->addWidget(quiet("conexões", TextStyle::callout, QFont::Medium, box), 0, Qt::AlignBottom);
    number->addStretch(1);
    targetBlock->addLayout(number);
    stack->addLayout(targetBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const std::int64_t n : LoadSettings::normalIncrements) {
        auto* b = new QPushButton(q("+" + Fmt::integer(n)), box);
        ButtonStyle::apply(*b, ButtonStyle::Kind::bordered);
        connect(b, &QPushButton::clicked, this, [this, n] { model_.addToTarget(n); });
        buttons->addWidget(b);
        increments_.push_back(b);
    }
    buttons->addStretch(1);
    reset_ = new QPushButton("Reset", box);
    ButtonStyle::apply(*reset_, ButtonStyle::Kind::bordered);
    reset_->setToolTip(q(LoadNormalPanelTexts::resetTooltip()));
    connect(reset_, &QPushButton::clicked, this, [this] { model_.resetTarget(); });
    buttons->addWidget(reset_);
    stack->addLayout(buttons);

    maximum_ = new TextLabel({}, box);
    maximum_->setLabelFont(Typography::font(TextStyle::caption2));
    maximum_->setTone(TextLabel::Tone::tertiary);
    maximum_->setMaxLines(0);
    stack->addWidget(maximum_);

    auto* line = new QFrame(box);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setEnabled(false);
    stack->addWidget(line);

    auto* method = new QVBoxLayout;
    method->setSpacing(8);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        badges_[i] = new LoadStepBadge(static_cast<int>(i) + 1, box);
        row->addWidget(badges_[i], 0, Qt::AlignTop);
        texts_[i] = quiet({}, TextStyle::callout, QFont::Normal, box);
        texts_[i]->setMaxLines(0);
        row->addWidget(texts_[i], 1);
        method->addLayout(row);
    }
    stack->addLayout(method);
    addContent(box);

    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(
        model_,
        std::initializer_list<P>{P::normalTarget, P::state, P::runPanel, P::samples, P::level, P::peakUploadMbps,
                                 P::backgroundTargetRxMbps, P::backgroundTargetTxMbps, P::probeMaxConnections,
                                 P::localCapacity},
        [this] { refresh(); });
    refresh();
}

LoadNormalPanel::~LoadNormalPanel() = default;

void LoadNormalPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) refresh();
    Card::changeEvent(event);
}

void LoadNormalPanel::refresh() {
    using S = LoadTestModel::RunState;
    const auto state = model_.state();
    const auto& samples = model_.samples();
    const auto progress =
        LoadNormalPanelTexts::progress(state == S::idle, model_.runPanel() == LoadPanelMode::expert,
                                       state == S::running, samples.empty() ? nullptr : &samples.back());
    progress_->setVisible(progress.has_value());
    progress_->setText(q(progress.value_or("")));
    // A new target counts there from the one shown; the first one (or one
    // set while the panel is not on screen) shows at once.
    const std::int64_t target = model_.normalTarget();
    if (shownTarget_ != target) {
        counting_->stop();
        if (shownTarget_ && isVisible()) {
            counting_->setStartValue(static_cast<double>(*shownTarget_));
            counting_->setEndValue(static_cast<double>(target));
            counting_->start();
        } else {
            target_->setText(q(Fmt::integer(target)));
        }
        shownTarget_ = target;
    }
    const std::int64_t max = model_.maxConnections();
    for (auto* b : increments_) b->setEnabled(LoadNormalPanelTexts::incrementEnabled(model_.normalTarget(), max));
    reset_->setEnabled(LoadNormalPanelTexts::resetEnabled(model_.normalTarget()));
    reset_->setIcon(QIcon(SymbolIcon::pixmap("arrow.counterclockwise", Theme::primary(palette()), 12, 2)));
    maximum_->setText(
        q(LoadNormalPanelTexts::maximumLine(max, model_.probeMaxConnections(), model_.localCapacity().maxConnections)));
    const auto steps = LoadNormalPanelTexts::steps(
        model_.peakUploadMbps().has_value(),
        model_.backgroundTargetRxMbps().has_value() || model_.backgroundTargetTxMbps().has_value(), state == S::running,
        model_.level(), model_.normalTarget());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        texts_[i]->setText(q(steps.texts[i]));
        badges_[i]->setDone(steps.done[i]);
    }
}

}  // namespace kestrava
