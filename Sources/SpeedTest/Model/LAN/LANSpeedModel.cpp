#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"

#include "Platform/MainExecutor.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kestrava {

namespace {

template <class Options, class T>
bool isOption(const Options& options, T value) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

// Decimal digits with an optional sign, nothing else, within 16 bits.
std::optional<std::uint16_t> strictPort(const std::string& text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    unsigned long value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

LANSpeedModel::LANSpeedModel(SpeedHistory& history, UserDefaults& defaults, MainExecutor& main)
    : LANSpeedModel(history, defaults, main, Environment{}) {}

LANSpeedModel::LANSpeedModel(SpeedHistory& history, UserDefaults& defaults, MainExecutor& main, Environment environment)
    : history_(history),
      defaults_(defaults),
      main_(main),
      env_(std::move(environment)),
      runner_(std::make_unique<SpeedTestRunner>(main, "Kestrava.speedtest.lan")),
      jobs_(std::make_unique<BackgroundJobs>("Kestrava.speedtest.lan.query")) {
    loadSettings();
    loadLastFromHistory();
}

LANSpeedModel::~LANSpeedModel() {
    alive_.reset();
    stop_.request_stop();
    if (prepareTask_) prepareTask_->request_stop();
    if (detectTask_) detectTask_->request_stop();
    jobs_.reset();
}

ObserverList::Token LANSpeedModel::observe(Property property, std::function<void()> callback) {
    return observers_[static_cast<std::size_t>(property)].add(std::move(callback));
}

void LANSpeedModel::removeObserver(Property property, ObserverList::Token token) {
    observers_[static_cast<std::size_t>(property)].remove(token);
}

void LANSpeedModel::notify(Property property) { observers_[static_cast<std::size_t>(property)].notify(); }

void LANSpeedModel::post(std::function<void(LANSpeedModel&)> job) {
    main_.post([alive = weakAlive_, self = this, job = std::move(job)] {
        if (alive.lock()) job(*self);
    });
}

LANSpeedModel::Date LANSpeedModel::now() const { return env_.now ? env_.now() : std::chrono::system_clock::now(); }

void LANSpeedModel::loadSettings() {
    if (auto data = defaults_.data(recentTargetsKey)) {
        try {
            recentTargets_ = nlohmann::json::parse(data->begin(), data->end()).get<std::vector<LANTarget>>();
        } catch (...) {
            recentTargets_.clear();
        }
    }
    if (auto data = defaults_.data(lastProbeKey)) {
        try {
            rememberedProbe_ = nlohmann::json::parse(data->begin(), data->end()).get<ProbeChoice>();
        } catch (...) {
            rememberedProbe_.reset();
        }
    }
    const auto integer = [&](const char* key) { return defaults_.integer(key).value_or(0); };
    const auto d = integer(durationKey);
    durationSeconds_ = isOption(durationOptions, d) ? static_cast<int>(d) : 10;
    const auto c = integer(connectionsKey);
    connectionCount_ = isOption(connectionOptions, c) ? static_cast<int>(c) : 6;
    const auto r = defaults_.doubleValue(udpRateKey);
    udpRateMbps_ = r && isOption(udpRateOptions, *r) ? *r : 50;
    const auto p = integer(udpPacketSizeKey);
    udpPacketSize_ = isOption(udpPacketSizeOptions, p) ? static_cast<int>(p) : 1200;
    const auto u = integer(udpDurationKey);
    udpDurationSeconds_ = isOption(udpDurationOptions, u) ? static_cast<int>(u) : 5;
    udpEnabled_ = defaults_.boolean(udpEnabledKey).value_or(true);

    const auto probeTarget = std::find_if(recentTargets_.begin(), recentTargets_.end(),
                                          [](const LANTarget& t) { return t.isProbe.value_or(false); });
    manualProbeText_ = probeTarget == recentTargets_.end() ? "" : probeTarget->host.description();
    const auto serverTarget = std::find_if(recentTargets_.begin(), recentTargets_.end(),
                                           [](const LANTarget& t) { return !t.isProbe.value_or(false); });
    if (serverTarget != recentTargets_.end()) {
        addressText_ = serverTarget->host.description();
        usesFullAddress_ = true;
        portText_ = std::to_string(serverTarget->port);
        useHTTPS_ = serverTarget->https;
    }
}

void LANSpeedModel::loadLastFromHistory() {
    post([](LANSpeedModel& self) {
        self.history_.loadIfNeeded([alive = std::weak_ptr<Alive>(self.alive_), model = &self] {
            if (!alive.lock() || model->lastResult_) return;
            auto latest = model->history_.latest(SpeedTestKind::lan);
            if (!latest) return;
            const bool probe = latest->isProbe();
            model->assign(model->lastResult_, std::optional<SpeedTestResult>(std::move(*latest)), Property::lastResult);
            model->assign(model->lastResultIsFromHistory_, true, Property::lastResultIsFromHistory);
            model->assign(model->activeServer_,
                          std::optional<LANServerKind>(probe ? LANServerKind::probe : LANServerKind::openSpeedTest),
                          Property::activeServer);
        });
    });
}

// ---- Assignments with follow-up ----

void LANSpeedModel::setManualProbeText(std::string v) {
    if (v == manualProbeText_) return;
    manualProbeText_ = std::move(v);
    notify(Property::manualProbeText);
    clearProblems();
    if (detection_.host() != manualProbeHost()) setDetection(LANServerDetection::idle());
}

void LANSpeedModel::setAddressText(std::string v) {
    assign(addressText_, std::move(v), Property::addressText);
    clearProblems();
}

void LANSpeedModel::setUseHTTPS(bool v) {
    assign(useHTTPS_, v, Property::useHTTPS);
    clearProblems();
}

void LANSpeedModel::setPortText(std::string v) {
    const auto before = strictPort(portText_);
    assign(portText_, std::move(v), Property::portText);
    const auto after = strictPort(portText_);
    if (after && before != after) {
        if (*after == LANTarget::defaultPort) setUseHTTPS(false);
        if (*after == LANTarget::defaultHTTPSPort) setUseHTTPS(true);
    }
    clearProblems();
}

void LANSpeedModel::setDurationSeconds(int v) {
    assign(durationSeconds_, v, Property::durationSeconds);
    defaults_.set(durationKey, v);
}
void LANSpeedModel::setConnectionCount(int v) {
    assign(connectionCount_, v, Property::connectionCount);
    defaults_.set(connectionsKey, v);
}
void LANSpeedModel::setUdpEnabled(bool v) {
    assign(udpEnabled_, v, Property::udpEnabled);
    defaults_.set(udpEnabledKey, v);
}
void LANSpeedModel::setUdpRateMbps(double v) {
    assign(udpRateMbps_, v, Property::udpRateMbps);
    defaults_.set(udpRateKey, v);
}
void LANSpeedModel::setUdpPacketSize(int v) {
    assign(udpPacketSize_, v, Property::udpPacketSize);
    defaults_.set(udpPacketSizeKey, v);
}
void LANSpeedModel::setUdpDurationSeconds(int v) {
    assign(udpDurationSeconds_, v, Property::udpDurationSeconds);
    defaults_.set(udpDurationKey, v);
}

// ---- Derived ----

std::optional<IPv4Address> LANSpeedModel::manualProbeHost() const {
    std::string_view t = manualProbeText_;
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return IPv4Address::parse(t);
}

std::optional<SpeedPhase> LANSpeedModel::phase() const { return isRunning_ ? live_.phase : std::nullopt; }

std::optional<std::string> LANSpeedModel::summaryText() const {
    if (!lastResult_) return std::nullopt;
    return lastResult_->shortSummary();
}

std::optional<ProbeUDPSettings> LANSpeedModel::udpSettings() const {
    if (!udpEnabled_) return std::nullopt;
    return ProbeUDPSettings::clamped(udpRateMbps_, udpPacketSize_, static_cast<double>(udpDurationSeconds_));
}

}  // namespace kestrava
