#include "SpeedTest/Load/Views/Screen/LoadStartButton.hpp"

#include "DesignSystem/ButtonStyle.hpp"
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
        Theme::mark(state_.critical ? QualityStyle::color(Quality::critical) : FeatureCatalog::tint(Feature::load));
    const int radius = compact_ ? 8 : 12;
    // The design's filled look (white text that reads, one focus ring, a
    // disabled state that looks it), following the window around it, in this
    // button's shape (its height given again: a sheet's minimum replaces the widget's).
    ButtonStyle::applyTinted(*this, tint,
                             QStringLiteral("QPushButton { border-radius: %1px; padding: 6px 18px; min-height: %2px; }"
                                            "QPushButton:focus { padding: 5px 17px; }")
                                 .arg(radius)
                                 .arg(compact_ ? 18 : 30));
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
