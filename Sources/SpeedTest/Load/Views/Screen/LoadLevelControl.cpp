#include "SpeedTest/Load/Views/Screen/LoadLevelControl.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadLevelLogic.hpp"

namespace kestrava {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

TextLabel* quiet(TextStyle style, QFont::Weight weight, TextLabel::Tone tone, QWidget* parent) {
    auto* label = new TextLabel({}, parent);
    label->setLabelFont(Typography::font(style, weight));
    label->setTone(tone);
    return label;
}
}  // namespace

LoadLevelControl::LoadLevelControl(LoadTestModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    title_ = quiet(TextStyle::subheadline, QFont::Medium, TextLabel::Tone::secondary, this);
    heading->addWidget(title_);
    heading->addStretch(1);
    reached_ = quiet(TextStyle::caption, QFont::Normal, TextLabel::Tone::secondary, this);
    reached_->setTabularDigits(true);
    heading->addWidget(reached_);
    stack->addLayout(heading);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    field_ = new QLineEdit(this);
    field_->setFrame(false);
    QFont big = Typography::system(40, QFont::DemiBold);
    big.setStyleHint(QFont::SansSerif);
    field_->setFont(big);
    field_->setToolTip("Digite o número e tecle Return");
    field_->setAccessibleName("Nível");
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, &LoadLevelControl::commitText);
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { field_->setFixedWidth(LoadLevelLogic::fieldWidth(text.toStdString())); });
    entry->addWidget(field_, 0, Qt::AlignBottom);
    unit_ = quiet(TextStyle::callout, QFont::Medium, TextLabel::Tone::secondary, this);
    entry->addWidget(unit_, 0, Qt::AlignBottom);
    entry->addStretch(1);
    stack->addLayout(entry);

    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(4);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (i == 3) stepRow->addStretch(1);
        auto* b = new QPushButton(this);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAttribute(Qt::WA_Hover, true);
        b->setFont(Typography::font(TextStyle::caption));
        connect(b, &QPushButton::clicked, this, [this, i] { model_.bump(amounts_[i]); });
        stepRow->addWidget(b);
        steps_[i] = b;
    }
    stack->addLayout(stepRow);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, sliderSteps);
    slider_->setSingleStep(sliderSteps / 100);
    slider_->setPageStep(sliderSteps / 10);
    slider_->setAccessibleName("Nível na escala");
    slider_->setFocusPolicy(Qt::StrongFocus);
    QPalette tinted = slider_->palette();
    tinted.setColor(QPalette::Highlight, Theme::mark(FeatureCatalog::tint(Feature::load)));
    slider_->setPalette(tinted);
    connect(slider_, &QSlider::valueChanged, this, &LoadLevelControl::sliderMoved);
    connect(slider_, &QSlider::sliderReleased, this, &LoadLevelControl::sliderReleased);
    stack->addWidget(slider_);

    auto* scale = new QHBoxLayout;
    auto* zero = quiet(TextStyle::caption2, QFont::Normal, TextLabel::Tone::tertiary, this);
    zero->setText("0");
    scale->addWidget(zero);
    scale->addStretch(1);
    limit_ = quiet(TextStyle::caption2, QFont::Normal, TextLabel::Tone::tertiary, this);
    limit_->setTabularDigits(true);
    scale->addWidget(limit_);
    stack->addLayout(scale);

    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(
        model_,
        std::initializer_list<P>{P::settings, P::level, P::state, P::samples, P::probeMaxConnections, P::localCapacity},
        [this] { refresh(); });
    showLevel(target());
    styleSteps();
    refresh();
}

// Each button carries the sheet itself: one on this widget would stop the
// window's palette at its labels and field.
void LoadLevelControl::styleSteps() {
    const QString sheet = LoadSegmentedChoice::sheet(palette());
    for (auto* b : steps_) b->setStyleSheet(sheet);
}

void LoadLevelControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) styleSteps();
    QWidget::changeEvent(event);
}

LoadLevelControl::~LoadLevelControl() = default;

std::int64_t LoadLevelControl::target() const {
    // During a run of this panel the model holds the running level: the number
    // reads what the status and the tiles read, wherever the ramp took it.
    if (model_.isRunning() && model_.runPanel() == LoadPanelMode::expert) return model_.level();
    return model_.settings().level();
}

std::int64_t LoadLevelControl::upper() const { return model_.settings().levelRange(model_.maxConnections()).second; }

void LoadLevelControl::showLevel(std::int64_t level) {
    shownLevel_ = level;
    field_->setText(q(Fmt::integer(level)));
}

void LoadLevelControl::refresh() {
    const LoadSettings& s = model_.settings();
    const auto mode = s.mode;
    const std::int64_t top = upper();
    title_->setText(q(LoadLevelLogic::title(mode)));
    unit_->setText(q(LoadLevelLogic::unit(mode)));
    const auto& samples = model_.samples();
    const bool showsReached = model_.isRunning() && !samples.empty();
    reached_->setVisible(showsReached);
    reached_->setText(showsReached ? q(LoadLevelLogic::reachedText(mode, samples.back())) : QString());
    // A changed level reaches the field unless the user is typing.
    if (target() != shownLevel_ && !field_->hasFocus()) showLevel(target());
    const auto quick = s.quickSteps();
    for (std::size_t i = 0; i < 3 && i < quick.size(); ++i) {
        amounts_[i] = -quick[quick.size() - 1 - i];
        amounts_[3 + i] = quick[i];
    }
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        steps_[i]->setText(q(LoadLevelLogic::stepLabel(amounts_[i])));
        steps_[i]->setEnabled(LoadLevelLogic::stepEnabled(amounts_[i], model_.level(), top));
    }
    limit_->setText(
        q(LoadLevelLogic::limitText(mode, top, model_.probeMaxConnections(), model_.localCapacity().maxConnections)));
    if (!draft_) placeSlider();
}

void LoadLevelControl::placeSlider() {
    placing_ = true;
    const double t = LoadLevelLogic::sliderPosition(target(), upper());
    slider_->setValue(static_cast<int>(std::lround(t * sliderSteps)));
    placing_ = false;
}

void LoadLevelControl::sliderMoved(int value) {
    if (placing_) return;
    const double t = static_cast<double>(value) / sliderSteps;
    const std::int64_t level = LoadLevelLogic::valueAt(t, static_cast<double>(upper()));
    if (slider_->isSliderDown()) {
        // Dragging only shows the number; the release sets it.
        draft_ = t;
        field_->setText(q(Fmt::integer(level)));
        return;
    }
    // Keys and clicks on the track commit at once.
    model_.setLevel(level);
    showLevel(target());
    placeSlider();
}

void LoadLevelControl::sliderReleased() {
    if (!draft_) return;
    const std::int64_t level = LoadLevelLogic::valueAt(*draft_, static_cast<double>(upper()));
    draft_.reset();
    model_.setLevel(level);
    showLevel(target());
    placeSlider();
}

void LoadLevelControl::commitText() {
    const std::string shown = LoadLevelLogic::commitText(
        field_->text().toStdString(), [this](std::int64_t n) { model_.setLevel(n); }, [this] { return target(); });
    shownLevel_ = target();
    field_->setText(q(shown));
    placeSlider();
}

bool LoadLevelControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusOut) commitText();
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrava
