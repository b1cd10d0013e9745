// The model's state, its stored settings, the derived values and the controls.
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "LanCore/Formatting/Fmt.hpp"
#include "LoadEngine/Engine/LoadEngine.hpp"
#include "Platform/Power/LogindSleepInhibitor.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"
#include "SpeedTest/Load/LoadTestModel/MainThreadLink.hpp"

namespace kestrava {

LoadTestModel::LoadTestModel(LoadHistory& history, UserDefaults& defaults, MainExecutor& main,
                             std::shared_ptr<SleepInhibitor> inhibitor)
    : history_(history),
      defaults_(defaults),
      main_(main),
      inhibitor_(inhibitor ? std::move(inhibitor) : std::make_shared<LogindSleepInhibitor>()),
      localCapacity_(load::LoadEngine::localCapacity()),
      runThreads_(std::make_unique<ThreadTracker>()) {
    if (const auto data = defaults_.data(settingsKey)) {
        try {
            settings_ = nlohmann::json::parse(data->begin(), data->end()).get<LoadSettings>();
        } catch (const std::exception&) {
            settings_ = LoadSettings();
        }
    }
    panelMode_ = defaults_.string(panelModeKey) == std::optional<std::string>("expert") ? LoadPanelMode::expert
                                                                                        : LoadPanelMode::normal;
    const std::int64_t stored = defaults_.integer(normalTargetKey).value_or(0);
    normalTarget_ = stored < 1 ? LoadSettings::normalDefaultTarget : stored;
    runSettings_ = settings_;
    history_.loadIfNeeded([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock() || lastSummary_ || history_.runs().empty()) return;
        assign(lastSummary_, std::optional<LoadRunSummary>(history_.runs().front()), Property::lastSummary);
        assign(summaryIsFromHistory_, true, Property::summaryIsFromHistory);
    });
}

LoadTestModel::~LoadTestModel() {
    alive_.reset();
    // The run stops at its next wait and winds down on its own thread.
    stopRequested_ = LoadEndReason::user;
    if (link_) link_->abandon();
    (void)runThreads_->waitAll(Duration::max());
    // The run's last stretch on the main thread did not come: it ends here.
    endOwnTest(false);
}

ObserverList::Token LoadTestModel::observe(Property property, std::function<void()> callback) {
    return observers_[static_cast<std::size_t>(property)].add(std::move(callback));
}

void LoadTestModel::removeObserver(Property property, ObserverList::Token token) {
    observers_[static_cast<std::size_t>(property)].remove(token);
}

void LoadTestModel::notify(Property property) { observers_[static_cast<std::size_t>(property)].notify(); }

void LoadTestModel::setPanelMode(LoadPanelMode mode) {
    defaults_.set(panelModeKey, std::string(rawValue(mode)));
    assign(panelMode_, mode, Property::panelMode);
}

void LoadTestModel::setSettings(LoadSettings settings) {
    if (settings == settings_) return;
    const LoadSettings old = settings_;
    settings_ = std::move(settings);
    notify(Property::settings);
    persistSettings();
    expertSettingsChanged(old);
}

void LoadTestModel::persistSettings() {
    try {
        defaults_.setData(settingsKey, nlohmann::json(settings_).dump());
    } catch (const std::exception&) {
        // A value JSON cannot hold leaves the stored settings as they were.
    }
}

namespace {

std::int64_t targetOf(const LoadSettings& s) { return s.level(); }

std::int64_t upperBound(const LoadSettings& s, std::int64_t maxConnections) {
    return s.mode == LoadModeChoice::churn ? 5000 : std::max<std::int64_t>(1, maxConnections);
}

}  // namespace

void LoadTestModel::expertSettingsChanged(const LoadSettings& old) {
    if (isActive(state_) && runPanel_ == LoadPanelMode::expert) {
        const LoadSettings oldRun = runSettings_;
        LoadSettings next = settings_;
        next.mode = oldRun.mode;
        next.setLevel(level_);
        assign(runSettings_, next, Property::runSettings);
        if (state_ != RunState::running) return;
        // The run keeps its mode, so its targets are compared in that mode.
        LoadSettings oldInRunMode = old;
        oldInRunMode.mode = oldRun.mode;
        LoadSettings newInRunMode = settings_;
        newInRunMode.mode = oldRun.mode;
        const std::int64_t target = targetOf(newInRunMode);
        if (target != targetOf(oldInRunMode) && target != level_) {
            changeLevel(std::min(target, upperBound(newInRunMode, maxConnections())), true);
            return;
        }
        const auto plan = runSettings_.plan(level_);
        if (plan != oldRun.plan(level_)) {
            if (engine_) engine_->apply(plan);
            addEvent(LoadEvent::Kind::info, "Plano ajustado: " + runSettings_.summary() + ".");
        }
        if (next.backgroundEnabled != oldRun.backgroundEnabled || next.backgroundPercent != oldRun.backgroundPercent ||
            next.backgroundDirection != oldRun.backgroundDirection) {
            applyBackground();
            addEvent(LoadEvent::Kind::info,
                     next.backgroundEnabled
                         ? "Rede no limite ajustada: " + std::to_string(next.backgroundPercent) + "% do pico (" +
                               std::string(LoadStreamDirectionTexts::shortLabel(next.backgroundDirection)) + ")."
                         : std::string("Transferências de fundo desligadas."));
        }
        return;
    }
    if (state_ == RunState::idle && targetOf(settings_) != level_) assign(level_, targetOf(settings_), Property::level);
}

std::optional<LoadSample> LoadTestModel::latest() const {
    if (samples_.empty()) return std::nullopt;
    return samples_.back();
}

LoadSettings LoadTestModel::displaySettings() const {
    if (state_ == RunState::idle && samples_.empty())
        return panelMode_ == LoadPanelMode::expert ? settings_ : LoadSettings::normal(normalTarget_);
    return runSettings_;
}

std::int64_t LoadTestModel::maxConnections() const {
    const std::int64_t local = localCapacity_.maxConnections < 1 ? 15000 : localCapacity_.maxConnections;
    return std::min(probeMaxConnections_.value_or(20000), local);
}

bool LoadTestModel::hasFreshResult() const {
    return state_ == RunState::idle && lastSummary_.has_value() && !summaryIsFromHistory_;
}

std::string LoadTestModel::unitWord() const {
    const LoadSettings& s = controller_ ? controller_->settings : runSettings_;
    return s.mode == LoadModeChoice::churn ? "conexões/s" : "conexões";
}

// ---- Controls ----

void LoadTestModel::stop() {
    if (isActive(state_) && !stopRequested_) stopRequested_ = LoadEndReason::user;
}

void LoadTestModel::setNormalTarget(std::int64_t n) {
    const std::int64_t ceiling = maxConnections();
    const std::int64_t target = ceiling < 1000 ? ceiling : std::clamp<std::int64_t>(n, 1000, ceiling);
    assign(normalTarget_, target, Property::normalTarget);
    defaults_.set(normalTargetKey, target);
    if (!isActive(state_) || runPanel_ != LoadPanelMode::normal) return;
    runSettings_.rampLimit = target;
    notify(Property::runSettings);
    if (state_ != RunState::running) return;
    addEvent(LoadEvent::Kind::step, "Alvo ajustado por você: " + Fmt::integer(target) + " conexões.");
    if (target < level_) changeLevel(target, false);
}

void LoadTestModel::addEvent(LoadEvent::Kind kind, std::string text) {
    events_.emplace_back(elapsed_, kind, std::move(text));
    notify(Property::events);
}

void LoadTestModel::changeLevel(std::int64_t n, bool manual) {
    assign(level_, n, Property::level);
    runSettings_.setLevel(n);
    notify(Property::runSettings);
    if (state_ != RunState::running || !controller_) return;
    if (n != controller_->level) controller_->moveTo(n, elapsed_);
    if (engine_) engine_->apply(runSettings_.plan(n));
    if (manual) addEvent(LoadEvent::Kind::step, "Nível ajustado por você: " + Fmt::integer(n) + " " + unitWord() + ".");
}

void LoadTestModel::setLevel(std::int64_t n) {
    const std::int64_t top =
        settings_.mode == LoadModeChoice::churn ? 5000 : std::max<std::int64_t>(1, maxConnections());
    const std::int64_t value = std::clamp<std::int64_t>(n, 0, top);
    if (isActive(state_) && runPanel_ == LoadPanelMode::expert) {
        changeLevel(value, true);
        return;
    }
    // Between runs, or beside a Normal-panel run: the Expert panel's target only.
    if (!isActive(state_)) assign(level_, value, Property::level);
    LoadSettings next = settings_;
    next.setLevel(value);
    setSettings(next);
}

void LoadTestModel::holdRamp(bool held) {
    if (controller_) controller_->rampPaused = held;
    assign(rampPaused_, held, Property::rampPaused);
    if (!controller_ || state_ != RunState::running) return;
    addEvent(LoadEvent::Kind::info, held ? "Rampa segurada em " + Fmt::integer(level_) + " " + unitWord() + "."
                                         : std::string("Rampa retomada."));
}

void LoadTestModel::showSummary(const LoadRunSummary& run) {
    if (state_ != RunState::idle) return;
    assign(samples_, std::vector<LoadSample>{}, Property::samples);
    assign(lastSummary_, std::optional<LoadRunSummary>(run), Property::lastSummary);
    assign(summaryIsFromHistory_, true, Property::summaryIsFromHistory);
}

}  // namespace kestrava
