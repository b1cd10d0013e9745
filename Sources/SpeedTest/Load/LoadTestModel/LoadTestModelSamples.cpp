// The samples of a run, the probe's messages, the watches of a tick, the
// background plans and the record. Main thread.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"
#include "SpeedTest/Load/LoadRun/Throughput/LoadRateStats.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModelRun.hpp"

namespace kestrava {

namespace {

using Kind = LoadEvent::Kind;

// A counter that went back (a driver that started over) counts nothing.
double risen(std::uint64_t now, std::uint64_t before) { return now >= before ? static_cast<double>(now - before) : 0; }

double mbps(std::uint64_t now, std::uint64_t before, double dt) { return risen(now, before) * 8 / dt / 1'000'000; }

double gap(const load::LoadSnapshot& now, const load::LoadSnapshot& before) {
    return std::max(now.elapsed - before.elapsed, 0.001);
}

std::optional<double> largest(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return *std::max_element(values.begin(), values.end());
}

std::optional<double> mean(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

}  // namespace

double LoadTestModel::secondsSinceClockStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart_).count();
}

std::optional<LoadEndReason> LoadTestModel::drainControl(KVTPControl& control) {
    for (;;) {
        std::optional<KVTPIncoming> message;
        try {
            message = control.poll();
        } catch (const std::exception&) {
            addEvent(Kind::warning, "A conexão de controle com o Probe caiu.");
            return LoadEndReason::controlClosed;
        }
        if (!message) return std::nullopt;
        if (const auto* e = message->get<KVTPIncoming::Error>()) {
            addEvent(Kind::warning, "O Probe informou: " + e->message.value_or(e->code.value_or("erro")) + ".");
        } else if (const auto* c = message->get<ProbeLoadCounters>()) {
            assign(probeCounters_, std::optional<ProbeLoadCounters>(*c), Property::probeCounters);
            if (c->cpu) probeCPUSamples_.push_back(*c->cpu);
            if (c->memoryMB) probeMemoryPeak_ = std::max(*c->memoryMB, probeMemoryPeak_.value_or(0));
        } else if (const auto* r = message->get<ProbeLoadResult>()) {
            probeResult_ = *r;
            const LoadEndReason reason = r->endReason().value_or(LoadEndReason::probe);
            addEvent(Kind::warning, "O Probe encerrou o Bombardeio: " + std::string(label(reason)) + ".");
            return reason;
        }
    }
}

LoadSample LoadTestModel::finishSample(const Sampled& s, LoadStage stage) {
    assign(elapsed_, secondsSinceClockStart(), Property::elapsed);
    double backgroundRx = 0;
    double backgroundTx = 0;
    load::LoadFailureCounts backgroundDelta;
    const auto background = [&](const std::shared_ptr<LoadDriver>& driver, const load::LoadSnapshot& now,
                                load::LoadSnapshot& previous) {
        if (!driver) return;
        const double dt = gap(now, previous);
        backgroundRx += mbps(now.bytesReceived, previous.bytesReceived, dt);
        backgroundTx += mbps(now.bytesSent, previous.bytesSent, dt);
        backgroundDelta.add(delta(now.failures, previous.failures));
        previous = now;
    };
    background(s.down, s.downSnapshot, previousDown_);
    background(s.up, s.upSnapshot, previousUp_);
    backgroundFailures_.add(backgroundDelta);

    LoadSample sample;
    sample.t = elapsed_;
    sample.level = stage == LoadStage::load ? level_ : 0;
    if (s.main) {
        const auto& now = s.mainSnapshot;
        const double dt = gap(now, previousMain_);
        sample.active = now.active;
        sample.opening = now.opening;
        sample.attempts = risen(now.attempts, previousMain_.attempts) / dt;
        sample.accepted = risen(now.accepted, previousMain_.accepted) / dt;
        sample.closedByApp = risen(now.closedByApp, previousMain_.closedByApp) / dt;
        sample.responses = risen(now.responses, previousMain_.responses) / dt;
        sample.failures = delta(now.failures, previousMain_.failures);
        sample.failures.add(backgroundDelta);
        sample.rxMbps = mbps(now.bytesReceived, previousMain_.bytesReceived, dt) + backgroundRx;
        sample.txMbps = mbps(now.bytesSent, previousMain_.bytesSent, dt) + backgroundTx;
        sample.connectMs = now.connectTime;
        sample.acceptMs = now.acceptTime;
        sample.responseMs = now.responseTime;
        sample.checkMs = now.checkTime;
        previousMain_ = now;
        assign(totals_, now, Property::totals);
        // The fill's control group is no load: only the load stage's connections count.
        if (stage == LoadStage::load) peakActive_ = std::max(peakActive_, now.active);
    } else {
        sample.failures = backgroundDelta;
        sample.rxMbps = backgroundRx;
        sample.txMbps = backgroundTx;
    }
    sample.backgroundRxMbps = backgroundRx;
    sample.backgroundTxMbps = backgroundTx;
    sample.stage = stage;

    sample.echoP95Ms = LoadController::percentile(s.echo.rtts, 95);
    sample.echoMs = LoadController::percentile(s.echo.rtts, 50);
    sample.echoSent = s.echo.sent;
    sample.echoLost = s.echo.lost;
    if (stage == LoadStage::load && sample.echoP95Ms) allEchoP95_.push_back(*sample.echoP95Ms);
    echoTotals_.first += s.echo.sent;
    echoTotals_.second += s.echo.lost;

    if (probeCounters_) {
        sample.probeActive = probeCounters_->active;
        sample.probeCPU = probeCounters_->cpu;
        sample.probeMemoryMB = probeCounters_->memoryMB;
    }
    if (!origin_) {
        sample.macCPU = cpuSampler_.sample();
    } else {
        for (const auto* driver : {&s.main, &s.down, &s.up}) {
            if (*driver && (*driver)->originCPU()) {
                sample.macCPU = (*driver)->originCPU();
                break;
            }
        }
    }
    return sample;
}

void LoadTestModel::appendSample(LoadSample sample) {
    const bool kept = sample.stage == LoadStage::filling || sample.stage == LoadStage::load;
    if (kept && pathSamples_.size() < pathSampleLimit) pathSamples_.push_back(sample);
    samples_.push_back(std::move(sample));
    if (samples_.size() > liveSampleLimit) {
        // The older half is merged, the newer half keeps one sample a second.
        const std::size_t n = samples_.size();
        const std::vector<LoadSample> older(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n / 2));
        auto thinned = LoadRunSummary::downsample(older, static_cast<std::int64_t>(n / 4));
        thinned.insert(thinned.end(), samples_.begin() + static_cast<std::ptrdiff_t>(n / 2), samples_.end());
        samples_ = std::move(thinned);
    }
    notify(Property::samples);
}

void LoadTestModel::checkThroughput() {
    std::vector<const LoadSample*> recent;
    const std::size_t from = samples_.size() > 5 ? samples_.size() - 5 : 0;
    for (std::size_t i = from; i < samples_.size(); ++i)
        if (samples_[i].stage == LoadStage::load) recent.push_back(&samples_[i]);
    if (recent.size() < 5) return;
    std::vector<std::string> items;
    const auto watch = [&](load::LoadStreamDirection direction, const std::optional<double>& target, bool download) {
        if (!target || *target <= 0) return;
        double sum = 0;
        // The sample's whole rate in that direction, the load connections' included.
        for (const auto* sample : recent) sum += download ? sample->rxMbps : sample->txMbps;
        const double average = sum / static_cast<double>(recent.size());
        const std::string percent = std::to_string(static_cast<std::int64_t>(std::round(average / *target * 100)));
        const std::string word = download ? "download" : "upload";
        bool& active = dropActive_[direction];
        if (active) {
            if (average >= 0.8 * *target) {
                active = false;
                addEvent(Kind::info,
                         "O " + word + " voltou a " + Fmt::speed(average) + " (" + percent + "% do pedido).");
            }
        } else if (average < 0.6 * *target) {
            active = true;
            addEvent(Kind::warning, "O " + word + " caiu para " + Fmt::speed(average) + " (" + percent +
                                        "% do pedido de " + Fmt::speed(*target) + ").");
        }
        if (active)
            items.push_back(std::string(download ? "Download" : "Upload") + " em " + Fmt::speed(average) + " (" +
                            percent + "% do pedido de " + Fmt::speed(*target) + ")");
    };
    watch(load::LoadStreamDirection::download, backgroundTargetRxMbps_, true);
    watch(load::LoadStreamDirection::upload, backgroundTargetTxMbps_, false);
    std::optional<std::string> alert;
    for (const auto& item : items) alert = alert ? *alert + " · " + item : item;
    assign(throughputAlert_, alert, Property::throughputAlert);
}

void LoadTestModel::checkLocalLimit() {
    const auto& limit = totals_.localLimit;
    if (!limit || limit == localLimitSeen_) return;
    localLimitSeen_ = limit;
    const std::string subject = origin_ ? "O Probe de origem" : "Este computador";
    addEvent(Kind::warning, *limit == load::LoadLocalLimit::fileDescriptors
                                ? subject + " chegou ao limite de arquivos abertos."
                                : subject + " ficou sem portas locais para abrir mais conexões com o mesmo Probe.");
}

void LoadTestModel::applyBackground() {
    const double fraction = static_cast<double>(std::clamp<std::int64_t>(runSettings_.backgroundPercent, 1, 100)) / 100;
    const auto side = [&](load::LoadStreamDirection direction,
                          const std::optional<double>& peak) -> std::pair<std::optional<double>, load::LoadPlan> {
        const auto wanted = runSettings_.backgroundDirection;
        if (!runSettings_.backgroundEnabled || !(wanted == direction || wanted == load::LoadStreamDirection::both) ||
            !peak || *peak <= 0)
            return {std::nullopt, load::LoadPlan::idle()};
        const double target = *peak * fraction;
        const std::int64_t pace =
            fraction >= 1 ? 0 : std::max<std::int64_t>(1, static_cast<std::int64_t>(target * 1000 * 0.125));
        return {target, load::LoadPlan::concurrent(8, 200, load::LoadTraffic::stream(direction, pace))};
    };
    const auto [rx, downPlan] = side(load::LoadStreamDirection::download, peakDownloadMbps_);
    const auto [tx, upPlan] = side(load::LoadStreamDirection::upload, peakUploadMbps_);
    if (backgroundDown_) backgroundDown_->apply(downPlan);
    if (backgroundUp_) backgroundUp_->apply(upPlan);
    assign(backgroundTargetRxMbps_, rx, Property::backgroundTargetRxMbps);
    assign(backgroundTargetTxMbps_, tx, Property::backgroundTargetTxMbps);
}

load::LoadPlan LoadTestModel::controlPlan() const {
    const std::int64_t response = runSettings_.mode == LoadModeChoice::churn ? runSettings_.churnResponseBytes
                                  : runSettings_.traffic == LoadTrafficChoice::requests ? runSettings_.responseBytes
                                                                                        : 1024;
    return load::LoadPlan::concurrent(100, 500, load::LoadTraffic::requests(1, 64, response));
}

LoadRunSummary LoadTestModel::makeSummary(LoadEndReason reason, const std::optional<std::string>& error) const {
    LoadRunSummary r;
    r.origin = origin_;
    r.date = startedAt_;
    r.duration = elapsed_;
    r.probe = probe_.value_or(ProbeInfo());
    r.interface = interfaceLabel_;
    r.settings = runSettings_;
    r.endReason = reason;
    r.errorMessage = error;
    r.peakActive = peakActive_;
    r.peakLevel = controller_ ? std::max(level_, controller_->peakLevel) : level_;
    r.maxStableLevel = maxStableLevel_;
    r.breakingPoint = breakingPoint_;
    r.attempts = totals_.attempts;
    r.accepted = totals_.accepted;
    r.closedByApp = totals_.closedByApp;
    r.failures = totals_.failures;
    r.failures.add(backgroundFailures_);
    r.responses = totals_.responses;
    r.bytesReceived = totals_.bytesReceived;
    r.bytesSent = totals_.bytesSent;
    r.idleEchoMs = idleEchoMs_;
    r.worstEchoP95Ms = largest(allEchoP95_);
    r.typicalEchoP95Ms = LoadController::percentile(allEchoP95_, 50);
    // The whole run's echo loss; the loss under load is the analysis's, read
    // from the load samples.
    if (echoTotals_.first > 0)
        r.echoLossPercent = static_cast<double>(echoTotals_.second) / static_cast<double>(echoTotals_.first) * 100;
    std::vector<double> p50, p95, p99, connect, rx, tx, all, allTx, mac;
    for (const auto& s : samples_) {
        all.push_back(s.rxMbps);
        allTx.push_back(s.txMbps);
        if (s.macCPU) mac.push_back(*s.macCPU);
        if (!(s.stage == LoadStage::load || (!s.stage && s.level > 0))) continue;
        rx.push_back(s.rxMbps);
        tx.push_back(s.txMbps);
        if (s.responseMs) {
            p50.push_back(s.responseMs->p50Ms);
            p95.push_back(s.responseMs->p95Ms);
            p99.push_back(s.responseMs->p99Ms);
        }
        if (s.connectMs) connect.push_back(s.connectMs->p95Ms);
    }
    r.typicalResponseP50Ms = LoadController::percentile(p50, 50);
    r.typicalResponseP95Ms = LoadController::percentile(p95, 50);
    r.worstResponseP99Ms = largest(p99);
    r.typicalConnectP95Ms = LoadController::percentile(connect, 50);
    r.peakRxMbps = largest(all).value_or(0);
    r.peakTxMbps = largest(allTx).value_or(0);
    const auto resultCPU = probeResult_ && probeResult_->cpu ? probeResult_->cpu : std::nullopt;
    r.probeCPUAverage = resultCPU && resultCPU->avg ? resultCPU->avg : mean(probeCPUSamples_);
    r.probeCPUPeak = resultCPU && resultCPU->max ? resultCPU->max : largest(probeCPUSamples_);
    r.probeMemoryPeakMB = probeMemoryPeak_;
    r.macCPUPeak = largest(mac);
    r.probeResult = probeResult_;
    r.localLimit = localLimitSeen_;
    r.samples = LoadRunSummary::downsample(samples_, LoadRunSummary::sampleLimit);
    r.events = events_;
    r.peakDownloadMbps = peakDownloadMbps_;
    r.peakUploadMbps = peakUploadMbps_;
    r.backgroundTargetRxMbps = backgroundTargetRxMbps_;
    r.backgroundTargetTxMbps = backgroundTargetTxMbps_;
    // Only a fill that ran keeps the network at a share of the peak.
    if (runSettings_.backgroundEnabled && (backgroundTargetRxMbps_ || backgroundTargetTxMbps_))
        r.backgroundPercent = runSettings_.backgroundPercent;
    r.referenceLatencyMs = referenceLatencyMs_;
    r.meanRxMbpsUnderLoad = mean(rx);
    r.meanTxMbpsUnderLoad = mean(tx);
    r.panelMode = runPanel_;
    r.idleEchoLossPercent = idleEchoLossPercent_;
    r.downloadStats =
        LoadRateStats::make(samples_, load::LoadStreamDirection::download, backgroundTargetRxMbps_, peakDownloadMbps_);
    r.uploadStats =
        LoadRateStats::make(samples_, load::LoadStreamDirection::upload, backgroundTargetTxMbps_, peakUploadMbps_);
    r.pathData = LoadPathData::make(pathSamples_, samples_, runSettings_.mode, backgroundTargetRxMbps_.has_value(),
                                    backgroundTargetTxMbps_.has_value());
    r.pathMap = pathMap_;
    return r;
}

}  // namespace kestrava
