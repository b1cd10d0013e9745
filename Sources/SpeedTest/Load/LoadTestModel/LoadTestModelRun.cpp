// One load run from the first connection to the record. Everything here but
// the jobs handed to the link runs on the run's own thread and touches only
// the run's values; model fields are read and written inside those jobs.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Power/SleepInhibitor.hpp"
#include "SpeedTest/Load/LoadDriver/LocalLoadDriver.hpp"
#include "SpeedTest/Load/LoadDriver/RemoteLoadEngine.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadRun/Path/PathMath.hpp"
#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadRunEnded.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadRunError.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModelRun.hpp"
#include "SpeedTest/Load/LoadTestModel/MainThreadLink.hpp"
#include "SpeedTest/Map/PathMapper/PathMapper.hpp"
#include "SpeedTest/Probe/Protocol/KVTP.hpp"

namespace kestrava {

namespace {

using Kind = LoadEvent::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::optional<std::uint32_t> boundIndex(const NetworkContext& context) {
    if (context.interfaceIndex == 0) return std::nullopt;
    return context.interfaceIndex;
}

// A probe as it describes itself, with what was known before where it says
// nothing: probes do not name their own address, and the card must keep
// showing the one being connected to.
speedresult::ProbeInfo welcomed(speedresult::ProbeInfo probe, const speedresult::ProbeInfo& known) {
    const auto blank = [](const std::optional<std::string>& text) {
        return !text || text->find_first_not_of(" \t") == std::string::npos;
    };
    if (blank(probe.name) && !blank(known.name)) probe.name = known.name;
    if (blank(probe.version)) probe.version = known.version;
    if (blank(probe.os)) probe.os = known.os;
    if (!probe.address) probe.address = known.address;
    if (!probe.port) probe.port = known.port;
    return probe;
}

speedresult::ProbeInfo known(const DiscoveredProbe& p) {
    return speedresult::ProbeInfo(p.name, p.version, p.os, std::nullopt, std::nullopt, {}, p.address, p.tcpPort);
}

// The jobs of the end: skipped once the model has gone.
template <typename Job>
void quietly(MainThreadLink& link, Job job) {
    try {
        link.run(std::move(job));
    } catch (const MainThreadGone&) {}
}

}  // namespace

void LoadTestModel::launch(const DiscoveredProbe& target, std::optional<std::pair<IPv4Address, std::uint16_t>> origin,
                           const NetworkContext& context) {
    auto run = std::make_shared<Run>();
    run->link = std::make_shared<MainThreadLink>(main_);
    run->target = target;
    run->origin = origin;
    run->context = context;
    run->baselineSeconds = std::max<std::int64_t>(baselineSeconds, 0);
    run->peakSeconds = std::max<std::int64_t>(peakSeconds, 0);
    run->fillSeconds = std::max<std::int64_t>(fillSeconds, 0);
    run->tickInterval = tickInterval;
    run->peakCapMbps = peakCapMbps;
    run->driverFactory = driverFactory;
    run->inhibitor = inhibitor_;
    link_ = run->link;
    try {
        runThreads_->spawn("Kestrava.load.run", QualityOfService::userInitiated, [this, run] { runThread(*run); });
    } catch (const std::exception& error) {
        assign(problem_, std::optional<Problem>(Problem{Problem::Kind::other, "O Bombardeio parou", error.what()}),
               Property::problem);
        endOwnTest(false);
        setState(RunState::idle);
    }
}

void LoadTestModel::sleep(Run& run, std::chrono::steady_clock::duration duration) {
    if (!run.link->sleep(duration)) throw MainThreadGone();
}

void LoadTestModel::runThread(Run& run) {
    run.activity = run.inhibitor->begin(activityReason);
    LoadEndReason reason = LoadEndReason::user;
    std::optional<std::string> error;
    const auto fail = [&](const Problem& problem, std::string text) {
        reason = LoadEndReason::error;
        error = std::move(text);
        quietly(*run.link, [this, problem] { assign(problem_, std::optional<Problem>(problem), Property::problem); });
    };
    try {
        setUp(run);
        calibrate(run);
        reason = ramp(run);
    } catch (const LoadRunEnded& ended) {
        reason = ended.reason;
    } catch (const MainThreadGone&) {
        reason = LoadEndReason::user;
    } catch (const ProbeCancelled&) {
        reason = LoadEndReason::user;
    } catch (const LoadRunError& outdated) {
        fail(outdatedProblem(outdated.version()), outdated.message());
    } catch (const ProbeFailure& failure) {
        fail(problem(failure), failure.errorDescription());
    } catch (const std::exception& other) {
        fail(Problem{Problem::Kind::other, "O Bombardeio parou", other.what()}, other.what());
    }
    finish(run, reason, error);
    run.activity.reset();
}

void LoadTestModel::setUp(Run& run) {
    MainThreadLink& link = *run.link;
    const auto stop = link.stopToken();
    const auto index = boundIndex(run.context);
    if (!run.origin) {
        run.control = KVTPControl::open(run.target.address, run.target.tcpPort, index, connectTimeout, stop);
    } else {
        auto peer = KVTPControl::openPeer(run.origin->first, run.origin->second, index, connectTimeout,
                                          run.target.address, run.target.tcpPort, stop);
        run.control = peer.control;
        link.run([this, &peer] {
            ProbeInfo described = origin_ ? welcomed(peer.origin, *origin_) : peer.origin;
            if (peer.ready.local) described.interfaces = {*peer.ready.local};
            assign(origin_, std::optional<ProbeInfo>(described), Property::origin);
            if (const auto& c = peer.ready.loadCapacity)
                assign(localCapacity_,
                       load::LoadLocalCapacity{c->fileDescriptors, c->ephemeralPorts, c->maxConnections},
                       Property::localCapacity);
        });
    }
    KVTPControl& control = *run.control;
    control.send(KVTPOutgoing::Hello{KVTP::clientDescription()});

    const std::string awaited = "apresentação (welcome)";
    const auto deadline = std::chrono::steady_clock::now() + seconds(5);
    std::optional<KVTPIncoming::Welcome> welcome;
    while (!welcome) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        const KVTPIncoming message = control.next(std::max(left, 0.001), awaited, stop);
        if (const auto* w = message.get<KVTPIncoming::Welcome>()) {
            welcome = *w;
            break;
        }
        KVTPControl::throwIfFailure(message);
        if (std::chrono::steady_clock::now() >= deadline) throw ProbeFailure::noResponse(awaited);
    }
    run.session = welcome->session;
    const ProbeInfo target = welcomed(welcome->probe, known(run.target));
    link.run([this, &target] { assign(probe_, std::optional<ProbeInfo>(target), Property::probe); });
    // What the probe itself says it speaks, never what discovery guessed.
    if (!welcome->probe.supportsLoad()) throw LoadRunError::outdated(target.version);

    // A map only through an origin, or when the application gave hooks for it.
    struct MapPlan {
        std::optional<ProbeInfo> origin;
        std::optional<PathMapEnvironment> environment;
    };
    const MapPlan plan = link.run([this, &control] {
        MapPlan p;
        if (control.isRelaying() && origin_)
            p.origin = origin_;
        else if (pathEnvironment)
            p.environment = pathEnvironment;
        if (p.origin || p.environment) setState(RunState::mapping);
        return p;
    });
    if (plan.origin || plan.environment) {
        std::optional<PathMap> map;
        try {
            // The origin is told where the target is: the merged description has its address.
            map = plan.origin ? PathMapper::mapPeer(control, *plan.origin, target, run.target.tcpPort, stop)
                              : PathMapper::map(run.target.address, run.target.tcpPort, run.context, *plan.environment,
                                                target, stop);
        } catch (const std::exception&) {
            // A path that cannot be mapped is no reason to stop the load test.
        }
        if (link.abandoned()) throw MainThreadGone();
        link.run([this, &map] {
            if (map) {
                assign(pathMap_, map, Property::pathMap);
                addEvent(Kind::info, "Caminho: " + map->summaryLine() + ". " +
                                         (map->findings.empty() ? std::string() : map->findings.front()));
            }
            setState(RunState::connecting);
        });
    }

    const std::int64_t maxMinutes = link.run([this] { return runSettings_.maxMinutes; });
    control.send(KVTPOutgoing::Load{maxSecondsFor(maxMinutes)});
    const std::int64_t probeMax = control.expect(
        loadStartTimeout, "início do Bombardeio",
        [](const KVTPIncoming& m) -> std::optional<std::int64_t> {
            if (const auto* ready = m.get<KVTPIncoming::LoadReady>()) return ready->maxConnections;
            return std::nullopt;
        },
        stop);
    link.run([this, probeMax] {
        assign(probeMaxConnections_, std::optional<std::int64_t>(probeMax), Property::probeMaxConnections);
    });

    startKeepalive(run);

    run.monitor = run.control->isRelaying()
                      ? std::make_shared<LoadEchoMonitor>(run.control, run.target.address, run.target.tcpPort)
                      : std::make_shared<LoadEchoMonitor>(run.target.address, run.target.tcpPort, index);
    run.monitor->start(milliseconds(20));

    link.run([this, &target] {
        setState(RunState::baseline);
        addEvent(Kind::info, "Conectado a " + target.nameAndAddress() + ". Medindo a latência sem carga…");
    });
}

void LoadTestModel::startKeepalive(Run& run) {
    run.keepalive = std::make_unique<ThreadTracker>();
    run.keepalive->spawn("Kestrava.load.keepalive", QualityOfService::userInteractive,
                         [control = run.control](std::stop_token stop) {
                             std::mutex mutex;
                             std::condition_variable_any wake;
                             while (!stop.stop_requested()) {
                                 control->sendQuietly(KVTPOutgoing::Keepalive{});
                                 std::unique_lock lock(mutex);
                                 (void)wake.wait_for(lock, stop, seconds(1), [] { return false; });
                             }
                         });
}

std::shared_ptr<LoadDriver> LoadTestModel::makeDriver(Run& run, std::int64_t workerThreads) {
    if (run.driverFactory) return run.driverFactory(workerThreads);
    if (!run.control->isRelaying()) {
        load::LoadEngineConfiguration c(run.target.address, run.target.tcpPort, boundIndex(run.context),
                                        std::vector<std::uint8_t>(run.session.bytes.begin(), run.session.bytes.end()),
                                        workerThreads, 5, 5, 10);
        return std::make_shared<LocalLoadDriver>(std::move(c));
    }
    const std::int64_t number = run.link->run([this] { return nextRemoteEngine_++; });
    load::LoadEngineConfiguration c;
    c.workerThreads = workerThreads;
    return RemoteLoadEngine::start(run.control, number, workerThreads, c);
}

LoadTestModel::Sampled LoadTestModel::beginTick(Run& run, bool withMain, bool honourStop) {
    Sampled s;
    s.reason = drainControl(*run.control);
    if (!s.reason && honourStop) s.reason = stopRequested_;
    if (s.reason) return s;
    s.echo = run.monitor->collect();
    s.down = backgroundDown_;
    s.up = backgroundUp_;
    if (withMain) s.main = engine_;
    return s;
}

void LoadTestModel::takeSnapshots(Sampled& s) {
    if (s.down) s.downSnapshot = s.down->snapshot();
    if (s.up) s.upSnapshot = s.up->snapshot();
    if (s.main) s.mainSnapshot = s.main->snapshot();
}

void LoadTestModel::calibrate(Run& run) {
    MainThreadLink& link = *run.link;
    sleep(run, seconds(run.baselineSeconds));
    run.idleP95 = link.run([this, &run] {
        const auto interval = run.monitor->collect();
        assign(idleEchoMs_, LoadController::percentile(interval.rtts, 50), Property::idleEchoMs);
        if (interval.sent >= 10)
            idleEchoLossPercent_ = static_cast<double>(interval.lost) / static_cast<double>(interval.sent) * 100;
        if (!idleEchoMs_)
            addEvent(Kind::warning,
                     "O eco UDP não respondeu: a latência da rede não vai aparecer (firewall do PC do "
                     "Probe bloqueando UDP 47474?).");
        else
            addEvent(Kind::info, "Latência sem carga: " + Fmt::ms(idleEchoMs_) + " (" +
                                     Fmt::integer(static_cast<std::int64_t>(interval.rtts.size())) + " ecos).");
        (void)cpuSampler_.sample();
        clockStart_ = std::chrono::steady_clock::now();
        return LoadController::percentile(interval.rtts, 95);
    });

    run.down = makeDriver(run, 2);
    run.up = makeDriver(run, 2);
    link.run([this, &run] {
        backgroundDown_ = run.down;
        backgroundUp_ = run.up;
    });
    run.down->start();
    run.up->start();
    const auto firstDown = run.down->snapshot();
    const auto firstUp = run.up->snapshot();
    link.run([this, &firstDown, &firstUp] {
        previousDown_ = firstDown;
        previousUp_ = firstUp;
        setState(RunState::peakDownload);
        addEvent(Kind::info, "Medindo a velocidade de download (8 transferências sem limite)…");
    });
    if (auto reason = measurePeak(run, run.down, load::LoadStreamDirection::download)) throw LoadRunEnded(*reason);
    link.run([this] {
        setState(RunState::peakUpload);
        addEvent(Kind::info, "Medindo a velocidade de upload…");
    });
    if (auto reason = measurePeak(run, run.up, load::LoadStreamDirection::upload)) throw LoadRunEnded(*reason);
    const bool background = link.run([this] {
        addEvent(Kind::info,
                 "Pico da rede: ↓ " + Fmt::speed(peakDownloadMbps_) + " · ↑ " + Fmt::speed(peakUploadMbps_) + ".");
        return runSettings_.backgroundEnabled;
    });

    double referenceLatency = run.idleP95.value_or(0);
    std::optional<double> referenceResponse;
    if (background) {
        link.run([this] {
            setState(RunState::filling);
            applyBackground();
        });
        run.engine = makeDriver(run, 4);
        run.engine->start();
        const auto first = run.engine->snapshot();
        link.run([this, &run, &first] {
            engine_ = run.engine;
            previousMain_ = first;
            engine_->apply(controlPlan());
            addEvent(Kind::info, "Enchendo a rede por " + std::to_string(run.fillSeconds) +
                                     " s, com um grupo de controle de 100 conexões (1 pedido/s cada).");
        });
        std::vector<double> fillEcho;
        std::vector<double> fillResponse;
        for (std::int64_t i = 0; i < run.fillSeconds; ++i) {
            sleep(run, run.tickInterval);
            Sampled s = link.run([this, &run] { return beginTick(run, true, true); });
            if (s.reason) throw LoadRunEnded(*s.reason);
            takeSnapshots(s);
            link.run([&, this] {
                LoadSample sample = finishSample(s, LoadStage::filling);
                if (i >= 2 || run.fillSeconds < 5) {
                    fillEcho.insert(fillEcho.end(), s.echo.rtts.begin(), s.echo.rtts.end());
                    if (sample.responses >= 10 && sample.responseMs) fillResponse.push_back(sample.responseMs->p95Ms);
                }
                appendSample(std::move(sample));
            });
        }
        if (const auto p95 = LoadController::percentile(fillEcho, 95)) referenceLatency = *p95;
        if (fillResponse.size() >= 3) referenceResponse = PathMath::median(fillResponse);
        link.run([this, referenceLatency, referenceResponse] {
            assign(referenceLatencyMs_, std::optional<double>(referenceLatency), Property::referenceLatencyMs);
            std::string text = "Rede a " + std::to_string(runSettings_.backgroundPercent) + "% do pico (" +
                               std::string(LoadStreamDirectionTexts::shortLabel(runSettings_.backgroundDirection)) +
                               "): ↓ " + Fmt::speed(backgroundTargetRxMbps_.value_or(0)) + " · ↑ " +
                               Fmt::speed(backgroundTargetTxMbps_.value_or(0)) + "; latência de referência " +
                               Fmt::ms(referenceLatency) + " (p95)";
            text += referenceResponse ? "; resposta de referência " + Fmt::ms(referenceResponse) + " (p95)." : ".";
            addEvent(Kind::info, text);
        });
    } else {
        link.run([this, referenceLatency] {
            assign(referenceLatencyMs_, std::optional<double>(referenceLatency), Property::referenceLatencyMs);
        });
    }

    if (!run.engine) {
        run.engine = makeDriver(run, 4);
        run.engine->start();
        const auto first = run.engine->snapshot();
        link.run([this, &run, &first] {
            engine_ = run.engine;
            previousMain_ = first;
        });
    }
    link.run([this, referenceLatency, referenceResponse] {
        const std::int64_t first = std::min(runSettings_.levelRange(maxConnections()).second, runSettings_.level());
        assign(level_, first, Property::level);
        runSettings_.setLevel(first);
        notify(Property::runSettings);
        loadStartT_ = elapsed_;
        controller_.emplace(runSettings_, loadStartT_);
        controller_->referenceLatencyMs = referenceLatency;
        controller_->networkFilled =
            runSettings_.backgroundEnabled && (backgroundTargetRxMbps_ || backgroundTargetTxMbps_);
        controller_->responseReferenceMs = referenceResponse;
        engine_->apply(runSettings_.plan(level_));
        setState(RunState::running);
        addEvent(Kind::step,
                 "Início das conexões: " + controller_->levelText(level_) + " · " + runSettings_.summary() + ".");
    });
}

std::optional<LoadEndReason> LoadTestModel::measurePeak(Run& run, const std::shared_ptr<LoadDriver>& driver,
                                                        load::LoadStreamDirection direction) {
    MainThreadLink& link = *run.link;
    const std::int64_t pace =
        run.peakCapMbps ? std::max<std::int64_t>(1, static_cast<std::int64_t>(*run.peakCapMbps * 1000 * 0.125)) : 0;
    driver->apply(load::LoadPlan::concurrent(8, 200, load::LoadTraffic::stream(direction, pace)));
    const bool download = direction == load::LoadStreamDirection::download;
    std::vector<double> rates;
    for (std::int64_t k = 0; k < run.peakSeconds; ++k) {
        sleep(run, run.tickInterval);
        Sampled s = link.run([this, &run] { return beginTick(run, false, true); });
        if (s.reason) return s.reason;
        takeSnapshots(s);
        link.run([&, this] {
            LoadSample sample = finishSample(s, download ? LoadStage::peakDownload : LoadStage::peakUpload);
            rates.push_back(download ? sample.rxMbps : sample.txMbps);
            appendSample(std::move(sample));
        });
    }
    const std::size_t from = rates.size() > 3 ? rates.size() - 3 : 0;
    const double peak = rates.size() == from
                            ? 0
                            : std::accumulate(rates.begin() + static_cast<std::ptrdiff_t>(from), rates.end(), 0.0) /
                                  static_cast<double>(rates.size() - from);
    link.run([this, download, peak] {
        if (download)
            assign(peakDownloadMbps_, std::optional<double>(peak), Property::peakDownloadMbps);
        else
            assign(peakUploadMbps_, std::optional<double>(peak), Property::peakUploadMbps);
    });
    driver->apply(load::LoadPlan::idle());
    for (int i = 0; i < 20; ++i) {
        const auto snapshot = driver->snapshot();
        if (snapshot.active == 0 && snapshot.opening == 0) break;
        sleep(run, milliseconds(100));
    }
    return std::nullopt;
}

LoadEndReason LoadTestModel::ramp(Run& run) {
    MainThreadLink& link = *run.link;
    for (;;) {
        sleep(run, run.tickInterval);
        Sampled s = link.run([this, &run] { return beginTick(run, true, false); });
        if (s.reason) return *s.reason;
        takeSnapshots(s);
        // One job: no control can slip between the sample and the controller.
        const auto reason = link.run([this, &s]() -> std::optional<LoadEndReason> {
            LoadSample sample = finishSample(s, LoadStage::load);
            appendSample(sample);
            checkThroughput();
            checkLocalLimit();
            LoadController working = *controller_;
            working.settings = runSettings_;
            bool stop = false;
            for (const auto& d : working.tick(sample, s.echo.rtts)) {
                switch (d.type) {
                case LoadController::Decision::Type::setLevel:
                    assign(level_, d.level, Property::level);
                    runSettings_.setLevel(d.level);
                    notify(Property::runSettings);
                    if (s.main) s.main->apply(runSettings_.plan(d.level));
                    break;
                case LoadController::Decision::Type::event: addEvent(d.kind, d.text); break;
                case LoadController::Decision::Type::stop: stop = true; break;
                }
            }
            controller_ = working;
            assign(rampPaused_, working.rampPaused, Property::rampPaused);
            assign(maxStableLevel_, working.maxStableLevel, Property::maxStableLevel);
            assign(breakingPoint_, working.breakingPoint, Property::breakingPoint);
            if (stop) return LoadEndReason::condition;
            if (stopRequested_) return stopRequested_;
            const double limit = runSettings_.maxMinutes > 0 ? static_cast<double>(runSettings_.maxSeconds())
                                                             : static_cast<double>(maxLoadSeconds);
            if (elapsed_ - loadStartT_ >= limit) {
                addEvent(Kind::info,
                         "Limite de tempo (" + LoadFormat::duration(runSettings_.maxMinutes) + ") atingido.");
                return LoadEndReason::time;
            }
            return std::nullopt;
        });
        if (reason) return *reason;
    }
}

void LoadTestModel::finish(Run& run, LoadEndReason reason, std::optional<std::string> error) {
    MainThreadLink& link = *run.link;
    bool hadSamples = false;
    quietly(link, [this, &hadSamples] {
        hadSamples = !samples_.empty();
        setState(RunState::stopping);
    });
    // Joined once the control connection is shut down: a keepalive blocked
    // on a full send buffer is woken only by that.
    if (run.keepalive) run.keepalive->requestStop();
    for (const auto& driver : {run.down, run.up})
        if (driver) driver->apply(load::LoadPlan::idle());
    if (run.engine) {
        run.engine->apply(load::LoadPlan::idle());
        run.engine->stop();
        const auto final = run.engine->snapshot();
        quietly(link, [this, &final] {
            if (final.attempts >= totals_.attempts) assign(totals_, final, Property::totals);
        });
    }
    for (const auto& driver : {run.down, run.up})
        if (driver) driver->stop();
    quietly(link, [this] {
        engine_.reset();
        backgroundDown_.reset();
        backgroundUp_.reset();
    });
    if (run.control) {
        // Without the model the probe is still told to stop; its answer is not awaited.
        bool haveResult = false;
        quietly(link, [this, &haveResult] { haveResult = probeResult_.has_value(); });
        if (!haveResult && reason != LoadEndReason::controlClosed) {
            run.control->sendQuietly(KVTPOutgoing::Stop{});
            std::optional<ProbeLoadResult> result;
            try {
                result = run.control->expect(
                    summaryTimeout, "resumo do Bombardeio",
                    [](const KVTPIncoming& m) -> std::optional<ProbeLoadResult> {
                        if (const auto* r = m.get<ProbeLoadResult>()) return *r;
                        return std::nullopt;
                    },
                    link.stopToken());
            } catch (const std::exception&) {
                // No summary from the probe: the record goes without it.
            }
            quietly(link, [this, &result] { probeResult_ = result; });
        }
        // The relayed echo monitor and the keepalive send on this connection:
        // shut down first, it fails their sends at once, where a sender blocked
        // on a full buffer would wait out its 5 s; closed last, once none is
        // left to send on its descriptor.
        run.control->socket()->shutdown();
    }
    if (run.keepalive) (void)run.keepalive->waitAll(Duration::max());
    if (run.monitor) run.monitor->close();
    if (run.control) run.control->close();
    quietly(link, [this, hadSamples, reason, &error] {
        if (hadSamples) {
            addEvent(Kind::info, "Fim: " + std::string(label(reason)) + ".");
            // The record shown is the one stored, so its history line is marked.
            LoadRunSummary summary = LoadHistory::stored(makeSummary(reason, error));
            history_.add(summary);
            assign(lastSummary_, std::optional<LoadRunSummary>(std::move(summary)), Property::lastSummary);
            assign(summaryIsFromHistory_, false, Property::summaryIsFromHistory);
        }
        controller_.reset();
        assign(throughputAlert_, std::optional<std::string>{}, Property::throughputAlert);
        // The probe is free the moment the run is over, unless it turned the run away.
        endOwnTest(problem_ && problem_->kind == Problem::Kind::busy);
        setState(RunState::idle);
    });
}

}  // namespace kestrava
