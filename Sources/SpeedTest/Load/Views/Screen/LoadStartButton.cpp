#include "SpeedTest/Load/Views/Screen/LoadStartButton.hpp"

#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"

namespace kestrava {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
QString css(const QColor& c) { return c.name(QColor::HexArgb); }
}  // namespace

LoadStartButton::LoadStartButton(LoadTestModel& model, bool disabled, std::function<void()> start, bool compact,
                                 bool stopsWithEscape, QWidget* parent)
    : QPushButton(parent),
      model_(model),
      disabled_(disabled),
      start_(std::move(start)),
      compact_(compact),
      stopsWithEscape_(stopsWithEscape) {
    setFocusPolicy(Qt::StrongFocus);
    setFont(compact_ ? Typography::font(TextStyle::headline) : Typography::font(TextStyle::title3, QFont::DemiBold));
    setMinimumWidth(compact_ ? 104 : 200);
    setMinimumHeight(compact_ ? 32 : 44);
    setIconSize(QSize(18, 18));
    connect(this, &QPushButton::clicked, this, &LoadStartButton::press);
    watch_ = std::make_unique<LoadModelWatch>(model_,
                                              std::initializer_list<LoadTestModel::Property>{
                                                  LoadTestModel::Property::state, LoadTestModel::Property::lastSummary,
                                                  LoadTestModel::Property::summaryIsFromHistory},
                                              [this] { refresh(); });
    refresh();
}

LoadStartButton::~LoadStartButton() = default;

void LoadStartButton::setDisabledByOwner(bool disabled, std::optional<std::string> reason) {
    disabled_ = disabled;
    reason_ = disabled ? std::move(reason) : std::nullopt;
    refresh();
}

void LoadStartButton::refresh() {
    const auto s = model_.state();
    state_ = LoadStartButtonState::make(LoadTestModel::isActive(s), s == LoadTestModel::RunState::stopping,
                                        model_.hasFreshResult(), disabled_, stopsWithEscape_);
    setText(q(state_.title));
    setIcon(QIcon(SymbolIcon::pixmap(state_.symbol, Qt::white, 16, 2)));
    setAccessibleName(q(state_.accessibility));
    const bool blocked = state_.action == LoadStartButtonState::Action::start && !state_.enabled && reason_;
    setToolTip(blocked ? QString::fromStdString(*reason_) : q(state_.help));
    setEnabled(state_.enabled);
    const QColor tint =
        Theme::toQColor(state_.critical ? QualityStyle::color(Quality::critical) : FeatureCatalog::tint(Feature::load));
    const int radius = compact_ ? 8 : 12;
    setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: "
                                 "%2px; padding: 6px 18px; }"
                                 "QPushButton:hover { background: %3; }"
                                 "QPushButton:pressed { background: %4; }"
                                 "QPushButton:focus { border: 2px solid %5; }"
                                 "QPushButton:disabled { color: rgba(255,255,255,150); background: %6; border-color: "
                                 "%6; }")
                      .arg(css(tint))
                      .arg(radius)
                      .arg(css(Theme::mix(tint, Qt::white, 0.15)), css(Theme::mix(tint, Qt::black, 0.2)),
                           css(Theme::mix(tint, Qt::black, 0.45)), css(Theme::withOpacity(tint, 0.4))));
}

void LoadStartButton::press() {
    // The action of the button as drawn, not of the state the press finds.
    switch (state_.action) {
    case LoadStartButtonState::Action::start:
        if (start_) start_();
        break;
    case LoadStartButtonState::Action::stop: model_.stop(); break;
    case LoadStartButtonState::Action::none: break;
    }
    refresh();
}

bool LoadStartButton::escape() {
    if (!state_.stopsOnEscape || !isEnabled()) return false;
    model_.stop();
    refresh();
    return true;
}

}  // namespace kestrava
