#include "SpeedTest/Model/Internet/InternetSpeedModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "SpeedTest/Model/Live/SpeedErrorText.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"

namespace kestrava {

InternetSpeedModel::InternetSpeedModel(SpeedHistory& history, MainExecutor& main)
    : InternetSpeedModel(history, main, Environment{}) {}

InternetSpeedModel::InternetSpeedModel(SpeedHistory& history, MainExecutor& main, Environment environment)
    : history_(history), main_(main), env_(std::move(environment)), runner_(main, "Kestrava.speedtest.internet") {
    main_.post([alive = std::weak_ptr<Alive>(alive_), self = this] {
        if (!alive.lock()) return;
        self->history_.loadIfNeeded([alive, self] {
            if (!alive.lock() || self->lastResult_) return;
            auto latest = self->history_.latest(SpeedTestKind::internet);
            if (!latest) return;
            self->assign(self->lastResult_, std::optional<SpeedTestResult>(std::move(*latest)), Property::lastResult);
            self->assign(self->lastResultIsFromHistory_, true, Property::lastResultIsFromHistory);
        });
    });
}

// A running engine goes on by itself; its outcome then reaches no model.
InternetSpeedModel::~InternetSpeedModel() = default;

ObserverList::Token InternetSpeedModel::observe(Property property, std::function<void()> callback) {
    return observers_[static_cast<std::size_t>(property)].add(std::move(callback));
}

void InternetSpeedModel::removeObserver(Property property, ObserverList::Token token) {
    observers_[static_cast<std::size_t>(property)].remove(token);
}

std::optional<std::string> InternetSpeedModel::summaryText() const {
    if (!lastResult_) return std::nullopt;
    return lastResult_->shortSummary();
}

void InternetSpeedModel::start(const NetworkContext& context) {
    if (isRunning_) return;
    assign(isRunning_, true, Property::isRunning);
    assign(errorMessage_, std::optional<std::string>{}, Property::errorMessage);
    assign(wasCancelled_, false, Property::wasCancelled);
    live_ = LiveSpeedState();
    live_.phase = SpeedPhase::connecting;
    notify(Property::live);

    const auto configuration = env_.configuration.value_or(FastSpeedEngine::Configuration::standard());
    auto engine = env_.service ? std::make_shared<FastSpeedEngine>(context, configuration, *env_.service)
                               : std::make_shared<FastSpeedEngine>(context, configuration);
    const std::weak_ptr<Alive> alive = alive_;
    runner_.start([engine](const SpeedEventSink& events, std::stop_token stop) { return engine->run(events, stop); },
                  [alive, self = this](const SpeedEvent& event) {
                      if (!alive.lock()) return;
                      self->live_.apply(event);
                      self->notify(Property::live);
                  },
                  [alive, self = this](SpeedTestOutcome outcome) {
                      if (alive.lock()) self->finish(std::move(outcome));
                  });
}

void InternetSpeedModel::cancel() { runner_.cancel(); }

void InternetSpeedModel::finish(SpeedTestOutcome outcome) {
    assign(isRunning_, false, Property::isRunning);
    if (outcome.result) {
        assign(lastResult_, std::optional<SpeedTestResult>(*outcome.result), Property::lastResult);
        assign(lastResultIsFromHistory_, false, Property::lastResultIsFromHistory);
        history_.add(std::move(*outcome.result));
    } else if (outcome.isCancellation()) {
        assign(wasCancelled_, true, Property::wasCancelled);
        live_.phase.reset();
        notify(Property::live);
    } else {
        assign(errorMessage_, std::optional<std::string>(SpeedErrorText::message(outcome.error)),
               Property::errorMessage);
    }
}

}  // namespace kestrava
