// The TCP throughput test of a control session: the "tcp" request, the data
// connections, the stream threads, progress, the stop phase and the result.
#include <algorithm>
#include <sys/socket.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Threads/ThreadStartError.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Server/ControlSession.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Server/TCPStreams.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava {
using detail::TCPStreams;

namespace {

constexpr Duration tick = std::chrono::milliseconds(250);
constexpr Duration forceAfter = std::chrono::seconds(2);
constexpr Duration giveUpAfter = std::chrono::seconds(4);

std::vector<DataDirection> directions(TCPTestDirection direction) {
    switch (direction) {
    case TCPTestDirection::download: return {DataDirection::download};
    case TCPTestDirection::upload: return {DataDirection::upload};
    case TCPTestDirection::bidir: return {DataDirection::download, DataDirection::upload};
    }
    return {DataDirection::download};
}

ProbeTestKind kindOf(TCPTestDirection direction) {
    switch (direction) {
    case TCPTestDirection::download: return ProbeTestKind::tcpDownload;
    case TCPTestDirection::upload: return ProbeTestKind::tcpUpload;
    case TCPTestDirection::bidir: return ProbeTestKind::tcpBidir;
    }
    return ProbeTestKind::tcpDownload;
}

double mbps(std::uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) * 8.0 / seconds / 1e6 : 0.0;
}

std::string streamsText(std::int64_t streams) {
    return streams == 1 ? std::string("1 fluxo") : std::to_string(streams) + " fluxos";
}

}  // namespace

bool ControlSession::onTCP(const TCPParams& params) {
    if (auto refused = refuseTestRequest("TCP")) return *refused;
    const ProbeTestKind kind = kindOf(params.direction);
    const std::string detail = streamsText(params.streams) + ", " + Fmt::duration(params.duration);
    ProbeLiveTest live;
    live.kind = kind;
    live.peer = peer_;
    live.client = client_;
    live.streams = params.streams;
    live.duration = params.duration;
    live.stage = ProbeLiveTest::Stage::preparing;
    live.startedAt = std::chrono::system_clock::now();
    if (!acquire(*token_, kind, detail, live)) return busyReply();

    core_.pendingTCP.with([&](auto& pending) { pending = std::make_pair(*token_, queue_); });
    auto waiting = std::make_shared<TCPWaiting>();
    waiting->params = params;
    waiting->deadline = UptimeClock::now() + core_.timeouts().dataConnections;
    waiting->slots.resize(static_cast<std::size_t>(params.streams) * directions(params.direction).size());
    test_.value = waiting;
    return send(ServerMessage::ready());
}

void ControlSession::closeWaiting(TCPWaiting& waiting) {
    for (auto& slot : waiting.slots)
        if (slot) slot->close();
}

bool ControlSession::onDataConnection(const DataHello& hello, const DataConnectionRef& connection) {
    auto* waitingRef = std::get_if<std::shared_ptr<TCPWaiting>>(&test_.value);
    if (!waitingRef) {
        log(Log::debug, "Conexão de dados de " + peer_.description() + " fora de hora: fechada");
        connection->close();
        return true;
    }
    std::shared_ptr<TCPWaiting> waiting = *waitingRef;
    const auto dirs = directions(waiting->params.direction);
    const auto position = std::find(dirs.begin(), dirs.end(), hello.direction);
    if (position == dirs.end() || static_cast<std::int64_t>(hello.stream) >= waiting->params.streams) {
        log(Log::debug, "Conexão de dados de " + peer_.description() + " com sentido ou fluxo inesperado: fechada");
        connection->close();
        return true;
    }
    const std::size_t slot =
        static_cast<std::size_t>(position - dirs.begin()) * static_cast<std::size_t>(waiting->params.streams) +
        hello.stream;
    if (waiting->slots[slot]) {
        log(Log::debug, "Conexão de dados de " + peer_.description() + " repetida (fluxo " +
                            std::to_string(hello.stream) + "): fechada");
        connection->close();
        return true;
    }
    waiting->slots[slot] = connection;
    waiting->filled += 1;
    if (waiting->filled == static_cast<std::int64_t>(waiting->slots.size())) return startTCP(waiting);
    return true;
}

bool ControlSession::startTCP(const std::shared_ptr<TCPWaiting>& waiting) {
    core_.pendingTCP.with([](auto& pending) { pending.reset(); });
    auto run = std::make_shared<TCPRun>();
    run->params = waiting->params;
    run->connections = waiting->slots;
    const auto dirs = directions(run->params.direction);
    const std::size_t count = run->connections.size();
    for (std::size_t i = 0; i < count; ++i)
        run->meta.push_back({static_cast<std::int64_t>(i % static_cast<std::size_t>(run->params.streams)),
                             dirs[i / static_cast<std::size_t>(run->params.streams)]});

    const std::optional<CPUTicks> ticks = CPUTicks::read();
    if (!send(ServerMessage::started())) {
        for (auto& connection : run->connections) connection->close();
        test_.value = TestState::None{};
        release(std::nullopt);
        return false;
    }
    run->t0 = UptimeClock::now();
    run->end = run->t0 + durationFromSeconds(run->params.duration);
    run->nextTick = run->t0 + tick;
    run->cpu = CPUMeter::begin(ticks);
    run->reports.resize(count);
    run->remaining = static_cast<std::int64_t>(count);
    run->rttSum.assign(count, 0.0);
    run->rttCount.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) run->counters.push_back(std::make_shared<StreamCounter>());

    std::shared_ptr<const TCPStreams::PayloadFile> payload;
    if (run->params.direction != TCPTestDirection::upload)
        payload = std::make_shared<const TCPStreams::PayloadFile>(core_.block());
    for (std::size_t i = 0; i < count; ++i) {
        DataConnectionRef connection = run->connections[i];
        StreamCounterRef counter = run->counters[i];
        const auto slot = static_cast<std::int64_t>(i);
        const bool sends = run->meta[i].direction == DataDirection::download;
        try {
            core_.threads().spawn(
                "Kestrava.probe.tcp." + std::to_string(i), QualityOfService::userInitiated,
                [connection, slot, counter, stop = run->stop, queue = queue_, sends, block = core_.block(), payload] {
                    if (sends)
                        TCPStreams::send(connection, slot, counter, stop, queue, block, payload);
                    else
                        TCPStreams::receive(connection, slot, counter, stop, queue);
                });
        } catch (const ThreadStartError&) {
            // Without its thread the stream moves nothing: it reports at once.
            connection->close();
            queue_->post(SessionEvent{SessionEvent::StreamDone{StreamReport{slot, 0, UptimeClock::now(), {}}}});
        }
    }
    test_.value = run;
    updateLive([](ProbeLiveTest& live) {
        live.stage = ProbeLiveTest::Stage::running;
        live.startedAt = std::chrono::system_clock::now();
    });
    return true;
}

bool ControlSession::progressTick(TCPRun& run, UptimeInstant now) {
    const auto [rx, tx] = run.totals();
    const std::optional<double> cpu = run.cpu.sample();
    for (std::size_t i = 0; i < run.connections.size(); ++i) {
        if (run.meta[i].direction != DataDirection::download) continue;
        const std::optional<TCPInfoSample> sample = run.connections[i]->sample();
        if (!sample || sample->txPackets < 1) continue;
        run.rttSum[i] += sample->smoothedRTTMs;
        run.rttCount[i] += 1;
        if (sample->currentRTTMs)
            run.rttMinimum = run.rttMinimum ? std::min(*run.rttMinimum, *sample->currentRTTMs) : *sample->currentRTTMs;
    }
    while (run.nextTick <= now) run.nextTick += tick;
    const double elapsed = secondsOf(now - run.t0);
    if (!send(ServerMessage::progress(elapsed, rx, tx, cpu))) return false;
    const auto [rxMbps, txMbps] = run.window.add(now, rx, tx);
    updateLive([&, rxRate = rxMbps, txRate = txMbps](ProbeLiveTest& live) {
        live.elapsed = elapsed;
        live.rxMbps = rxRate;
        live.txMbps = txRate;
        live.cpu = cpu;
    });
    return true;
}

void ControlSession::beginStop(TCPRun& run, bool byClient) {
    run.stop->set();
    run.cpuEnd = CPUTicks::read();
    for (std::size_t i = 0; i < run.connections.size(); ++i)
        if (run.meta[i].direction == DataDirection::upload) run.connections[i]->shutdown(SHUT_WR);
    const UptimeInstant now = UptimeClock::now();
    run.stopping = Stopping{now + forceAfter, now + giveUpAfter, false, byClient};
    updateLive([](ProbeLiveTest& live) { live.stage = ProbeLiveTest::Stage::finishing; });
}

bool ControlSession::tcpWaitingTimers(TCPWaiting& waiting, UptimeInstant now) {
    if (now < waiting.deadline) return true;
    closeWaiting(waiting);
    core_.pendingTCP.with([](auto& pending) { pending.reset(); });
    test_.value = TestState::None{};
    const std::string arrived = std::to_string(waiting.filled);
    const std::string expected = std::to_string(waiting.slots.size());
    const std::string wait = Fmt::number(core_.configuration().timeouts.dataConnections, 0);
    log(Log::warning, "Teste TCP de " + peer_.description() + ": só " + arrived + " de " + expected +
                          " conexões de dados chegaram em " + wait + " s");
    release(std::nullopt);
    return sendError("timeout", "Só " + arrived + " de " + expected + " conexões de dados chegaram em " + wait + " s.");
}

bool ControlSession::tcpRunningTimers(TCPRun& run, UptimeInstant now) {
    if (!run.stopping) {
        if (now >= run.nextTick && run.nextTick < run.end) {
            if (!progressTick(run, now)) return false;
        }
        if (now >= run.end) beginStop(run, false);
        return true;
    }
    if (now >= run.stopping->giveUp) {
        log(Log::warning, "Teste TCP de " + peer_.description() + ": fluxos não terminaram a tempo");
        return finishTCP();
    }
    if (!run.stopping->forced && now >= run.stopping->forceAt) {
        run.stopping->forced = true;
        for (auto& connection : run.connections) connection->shutdown(SHUT_RDWR);
    }
    return true;
}

bool ControlSession::onStreamDone(const StreamReport& report) {
    auto* runRef = std::get_if<std::shared_ptr<TCPRun>>(&test_.value);
    if (!runRef) return true;
    std::shared_ptr<TCPRun> run = *runRef;
    if (report.slot < 0 || report.slot >= static_cast<std::int64_t>(run->reports.size())) return true;
    auto& entry = run->reports[static_cast<std::size_t>(report.slot)];
    if (entry) return true;
    entry = report;
    run->remaining -= 1;
    if (run->remaining > 0) return true;
    if (!run->stopping) beginStop(*run, false);
    return finishTCP();
}

bool ControlSession::finishTCP() {
    auto* runRef = std::get_if<std::shared_ptr<TCPRun>>(&test_.value);
    if (!runRef) return true;
    std::shared_ptr<TCPRun> run = *runRef;
    test_.value = TestState::None{};
    const UptimeInstant now = UptimeClock::now();

    TCPResultReport report;
    UptimeInstant lastEnd = run->t0;
    double rttSum = 0;
    std::int64_t rttCount = 0;
    std::optional<double> rttMinimum = run->rttMinimum;
    std::optional<std::uint64_t> retransmitPackets, retransmitBytes;
    for (std::size_t i = 0; i < run->connections.size(); ++i) {
        const std::optional<StreamReport>& streamReport = run->reports[i];
        std::uint64_t bytes;
        if (streamReport) {
            bytes = streamReport->bytes;
            lastEnd = std::max(lastEnd, streamReport->ended);
        } else {
            bytes = run->counters[i]->bytes.load();
            lastEnd = std::max(lastEnd, now);
        }
        const std::optional<TCPInfoSample> sample = streamReport ? streamReport->info : std::nullopt;
        TCPResultReport::Stream entry;
        entry.stream = run->meta[i].stream;
        entry.direction = run->meta[i].direction;
        if (entry.direction == DataDirection::upload) {
            report.rxBytes += bytes;
            entry.rxBytes = bytes;
        } else {
            report.txBytes += bytes;
            entry.txBytes = bytes;
            if (run->rttCount[i] > 0) {
                entry.rttMs = run->rttSum[i] / static_cast<double>(run->rttCount[i]);
                rttSum += run->rttSum[i];
                rttCount += run->rttCount[i];
            } else if (sample && sample->txPackets >= 1) {
                entry.rttMs = sample->smoothedRTTMs;
                rttSum += sample->smoothedRTTMs;
                rttCount += 1;
                if (sample->currentRTTMs)
                    rttMinimum = rttMinimum ? std::min(*rttMinimum, *sample->currentRTTMs) : *sample->currentRTTMs;
            }
        }
        if (sample) {
            entry.retransmitPackets = sample->txRetransmitPackets;
            retransmitPackets = retransmitPackets.value_or(0) + sample->txRetransmitPackets;
            if (sample->txRetransmitBytes) {
                entry.retransmitBytes = *sample->txRetransmitBytes;
                retransmitBytes = retransmitBytes.value_or(0) + *sample->txRetransmitBytes;
            }
        }
        report.streams.push_back(entry);
    }
    report.retransmitPackets = retransmitPackets;
    report.retransmitBytes = retransmitBytes;
    if (rttCount > 0) {
        report.rttAvgMs = rttSum / static_cast<double>(rttCount);
        report.rttMinMs = rttMinimum;
    }
    report.seconds = secondsOf(lastEnd - run->t0);
    const std::optional<CPUTicks> end = run->cpuEnd ? run->cpuEnd : CPUTicks::read();
    if (const auto summary = run->cpu.summary(end)) {
        report.cpuAvg = summary->first;
        report.cpuMax = summary->second;
    }
    report.stopped = run->stopping && run->stopping->byClient;

    const ProbeTestRecord record = tcpRecord(*run, report);
    std::string line = "Teste " + std::string(label(record.kind)) + " com " + peer_.description() + " " +
                       (report.stopped ? "interrompido pelo app" : "concluído") + ": " + record.summary() +
                       " (o Probe recebeu " + Fmt::bytes(report.rxBytes) + " e enviou " + Fmt::bytes(report.txBytes);
    if (report.retransmitPackets && *report.retransmitPackets > 0)
        line += "; retransmissões: " + std::to_string(*report.retransmitPackets) + " pacotes";
    if (report.cpuAvg) line += "; CPU média " + Fmt::percent(report.cpuAvg, 1);
    line += ")";
    log(Log::info, line);
    // The slot is free before the client reads the result: its next test,
    // on this session or another, is never refused as busy.
    release(record);
    return send(ServerMessage::tcpResult(report));
}

ProbeTestRecord ControlSession::tcpRecord(const TCPRun& run, const TCPResultReport& report) const {
    ProbeTestRecord record;
    record.kind = kindOf(run.params.direction);
    record.peer = peer_.description();
    record.client = client_;
    record.date = std::chrono::system_clock::now();
    record.seconds = report.seconds;
    record.rxBytes = report.rxBytes;
    record.txBytes = report.txBytes;
    record.rxMbps = mbps(report.rxBytes, report.seconds);
    record.txMbps = mbps(report.txBytes, report.seconds);
    record.streams = run.params.streams;
    record.retransmitPackets = report.retransmitPackets;
    record.rttAvgMs = report.rttAvgMs;
    record.cpuAvg = report.cpuAvg;
    record.cpuMax = report.cpuMax;
    record.stopped = report.stopped;
    return record;
}

}  // namespace kestrava
