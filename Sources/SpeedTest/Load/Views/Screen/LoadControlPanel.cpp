#include "SpeedTest/Load/Views/Screen/LoadControlPanel.hpp"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadExpertPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadModelWatch.hpp"
#include "SpeedTest/Load/Views/Screen/LoadNormalPanel.hpp"
#include "SpeedTest/Load/Views/Screen/LoadSegmentedChoice.hpp"
#include "SpeedTest/Load/Views/Screen/LoadStartButton.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadPanelLocks.hpp"

namespace kestrava {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
}  // namespace

LoadControlPanel::LoadControlPanel(LoadTestModel& model, std::function<void()> start, bool canStart, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    std::vector<std::string> panels;
    for (const auto m : {LoadPanelMode::normal, LoadPanelMode::expert}) panels.emplace_back(title(m));
    picker_ = new LoadSegmentedChoice(
        "Painel", panels,
        [this](int i) {
            model_.setPanelMode(i == 1 ? LoadPanelMode::expert : LoadPanelMode::normal);
            refresh();
        },
        this);
    stack->addWidget(picker_);
    normal_ = new LoadNormalPanel(model_, this);
    stack->addWidget(normal_);
    expert_ = new LoadExpertPanel(model_, this);
    stack->addWidget(expert_);
    button_ = new LoadStartButton(model_, !canStart, std::move(start), false, true, this);
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    stack->addWidget(button_);
    stack->addStretch(1);
    using P = LoadTestModel::Property;
    watch_ = std::make_unique<LoadModelWatch>(model_, std::initializer_list<P>{P::panelMode, P::state},
                                              [this] { refresh(); });
    refresh();
}

LoadControlPanel::~LoadControlPanel() = default;

void LoadControlPanel::setCanStart(bool canStart, std::optional<std::string> reason) {
    button_->setDisabledByOwner(!canStart, std::move(reason));
}

void LoadControlPanel::refresh() {
    const bool active = model_.isRunning();
    const bool expert = model_.panelMode() == LoadPanelMode::expert;
    picker_->setCurrent(expert ? 1 : 0);
    picker_->setEnabled(!LoadPanelLocks::disabled(LoadPanelLocks::Control::panel, {.active = active}));
    picker_->setToolTip(q(LoadPanelLocks::panelTooltip(active)));
    normal_->setVisible(!expert);
    expert_->setVisible(expert);
}

void LoadControlPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && button_->escape()) return;
    QWidget::keyPressEvent(event);
}

}  // namespace kestrava
