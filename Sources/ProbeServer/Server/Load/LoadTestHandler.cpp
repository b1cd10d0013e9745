#include "ProbeServer/Server/Load/LoadTestHandler.hpp"

#include <algorithm>
#include <chrono>

#include "LanCore/Formatting/Fmt.hpp"
#include "ProbeServer/Protocol/LoadAddressPolicy.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Server/ControlSession.hpp"
#include "ProbeServer/Server/Load/ProcessMemory.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava::detail {

LoadTestHandler::LoadTestHandler(ControlSession& session) : session_(session) {}

LoadTestHandler::~LoadTestHandler() = default;

void LoadTestHandler::info(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->info(message);
}

void LoadTestHandler::warning(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->warning(message);
}

// ---------------------------------------------------------------- the seam

std::optional<bool> LoadTestHandler::onRequest(const ProbeRequest& request) {
    if (const auto* load = std::get_if<ProbeRequest::Load>(&request.value)) return onLoad(load->maxSeconds);
    return std::nullopt;
}

std::optional<bool> LoadTestHandler::onEvent(const SessionEvent& event) {
    if (std::holds_alternative<SessionEvent::StopLoad>(event.value)) {
        if (!state_) return true;
        const auto state = state_;
        info("Bombardeio de " + session_.peer().description() + ": parado no Probe (menu)");
        return finishLoad(*state, ProbeLoadEndReason::probe, true);
    }
    if (std::holds_alternative<SessionEvent::Shutdown>(event.value)) {
        if (!state_) return std::nullopt;
        const auto state = state_;
        (void)finishLoad(*state, ProbeLoadEndReason::probe, true);
        return false;
    }
    return std::nullopt;
}

UptimeInstant LoadTestHandler::nextDeadline(UptimeInstant now) {
    if (!state_) return now;
    return std::min(
        {session_.lastActivity() + session_.core().timeouts().loadKeepalive, state_->end, state_->nextStats});
}

bool LoadTestHandler::onTimers(UptimeInstant now) {
    if (!state_) return true;
    const auto state = state_;
    return loadTimers(*state, now);
}

bool LoadTestHandler::onStop() {
    if (!state_) return true;
    const auto state = state_;
    return finishLoad(*state, ProbeLoadEndReason::client, true);
}

void LoadTestHandler::cleanup() {
    if (!state_) return;
    const auto state = state_;
    info("Bombardeio de " + session_.peer().description() + ": a conexão de controle fechou");
    (void)finishLoad(*state, ProbeLoadEndReason::lost, false);
}

// ---------------------------------------------------------------- the test

bool LoadTestHandler::onLoad(double maxSeconds) {
    const TestState& test = session_.test();
    if (test.isLoad()) return session_.sendError("busy", "Já há um Bombardeio em andamento nesta sessão.");
    if (!session_.token()) return session_.sendError("state", "Envie hello antes de iniciar um teste.");
    if (!test.isNone()) return session_.sendError("state", "Já há um teste em andamento nesta sessão.");
    const IPv4Address peer = session_.peer();
    const std::string address = peer.description();
    if (!LoadAddressPolicy::allows(peer)) {
        warning("Bombardeio recusado para " + address + ": só é aceito de endereços de rede local");
        return session_.sendError("forbidden",
                                  "O Bombardeio só é aceito de endereços de rede local (10.0.0.0/8, 172.16.0.0/12, "
                                  "192.168.0.0/16, 169.254.0.0/16 e 127.0.0.0/8); " +
                                      address + " está fora deles.");
    }
    ServerCore& core = session_.core();
    const std::int64_t capacity = core.loadCapability().maxConnections;
    if (capacity <= 0)
        return session_.sendError("limits",
                                  "Este computador não tem descritores de arquivo suficientes para o Bombardeio.");

    const SessionToken token = *session_.token();
    const bool taken = core.testLock.with([&](std::optional<TestLock>& slot) {
        if (slot) return false;
        slot = TestLock{token, peer, ProbeTestKind::load};
        return true;
    });
    if (!taken) return session_.busyReply();
    double effective = maxSeconds;
    if (const auto limit = core.configuration().loadTimeLimit; limit && *limit < effective)
        effective = std::max(*limit, 0.0);

    const std::uint64_t id = core.runIDs.fetch_add(1) + 1;
    auto run = std::make_shared<LoadRun>(id, token, peer, capacity, UptimeClock::now(), session_.queue());
    core.loadRun.with([&](auto& active) { active = ServerCore::ActiveLoad{run, id, session_.queue()}; });

    state_ = std::make_shared<LoadState>(run, maxSeconds, effective, CPUMeter::begin());
    session_.beginHandledTest(this, ProbeTestKind::load);

    ProbeLiveLoad live;
    live.peer = peer;
    live.client = session_.client();
    live.stage = ProbeLiveLoad::Stage::running;
    live.startedAt = std::chrono::system_clock::now();
    live.maxSeconds = maxSeconds;
    live.maxConnections = capacity;
    core.board().update([&](ProbeServerStatus& status) { status.load = live; });

    info("Bombardeio iniciado por " + address + " (" + session_.client().value_or("sem nome") + "): até " +
         Fmt::integer(capacity) + " conexões, no máximo " + Fmt::duration(maxSeconds));
    return session_.send(ServerMessage::readyLoad(capacity));
}

bool LoadTestHandler::loadTimers(LoadState& state, UptimeInstant now) {
    const double keepalive = std::max(session_.core().configuration().loadKeepaliveTimeout, 0.1);
    if (now - session_.lastActivity() >= session_.core().timeouts().loadKeepalive) {
        warning("Bombardeio de " + session_.peer().description() + ": sem sinal do app por " +
                Fmt::number(keepalive, 1) + " s");
        return finishLoad(state, ProbeLoadEndReason::lost, true);
    }
    if (now >= state.end) return finishLoad(state, ProbeLoadEndReason::time, true);
    if (now < state.nextStats) return true;
    while (state.nextStats <= now) state.nextStats += LoadState::statsPeriod;

    const LoadCounters counters = state.run->counters();
    const std::optional<double> cpu = state.cpu.sample();
    const std::optional<double> memory = ProcessMemory::residentMB();
    if (memory) state.memoryMaxMB = std::max(state.memoryMaxMB.value_or(*memory), *memory);
    const double t = secondsOf(now - state.run->started);
    if (!session_.send(ServerMessage::loadStats(t, counters, cpu, memory))) return false;

    // Named copies, not a structured binding: the lambda below captures them.
    const auto rates = state.window.add(now, counters.rxBytes, counters.txBytes);
    const double rxMbps = rates.first;
    const double txMbps = rates.second;
    const IPv4Address peer = session_.peer();
    session_.core().board().update([&](ProbeServerStatus& status) {
        if (!status.load || status.load->peer != peer) return;
        ProbeLiveLoad& load = *status.load;
        load.elapsed = t;
        load.active = counters.active;
        load.peakActive = counters.peak;
        load.accepted = counters.accepted;
        load.rejected = counters.rejected;
        load.closedByClient = counters.closedByClient;
        load.dropped = counters.dropped;
        load.requests = counters.requests;
        load.rxBytes = counters.rxBytes;
        load.txBytes = counters.txBytes;
        load.rxMbps = rxMbps;
        load.txMbps = txMbps;
        load.cpu = cpu;
        load.memoryMB = memory;
    });
    return true;
}

bool LoadTestHandler::finishLoad(LoadState& state, ProbeLoadEndReason reason, bool sendResult) {
    // Keeps the state alive to the end, whoever held it.
    const std::shared_ptr<LoadState> keep = state_;
    state_.reset();
    session_.endHandledTest();
    ServerCore& core = session_.core();
    const IPv4Address peer = session_.peer();
    core.board().update([&](ProbeServerStatus& status) {
        if (status.load && status.load->peer == peer) status.load->stage = ProbeLiveLoad::Stage::finishing;
    });

    LoadRun& run = *state.run;
    run.ended.store(true);
    core.loadRun.with([&](auto& active) {
        if (active && active->runID == run.id) active.reset();
    });
    core.closeLoadConnections(run.id);

    const LoadCounters counters = run.counters();
    const double seconds = secondsOf(std::max(UptimeClock::now() - run.started, Duration::zero()));
    const auto cpu = state.cpu.summary(CPUTicks::read());

    const std::string address = peer.description();
    ProbeTestRecord result = record(address, session_.client(), reason, seconds, counters, cpu, state.memoryMaxMB);

    std::string line = "Bombardeio com " + address + " encerrado (" + std::string(label(reason)) + ") em " +
                       Fmt::duration(seconds) + ": pico de " + Fmt::integer(counters.peak) + " conexões; " +
                       Fmt::integer(static_cast<std::int64_t>(counters.accepted)) + " aceitas, " +
                       Fmt::integer(static_cast<std::int64_t>(counters.rejected)) + " recusadas, " +
                       Fmt::integer(static_cast<std::int64_t>(counters.closedByClient)) + " fechadas pelo app, " +
                       Fmt::integer(static_cast<std::int64_t>(counters.dropped)) + " quedas; " +
                       Fmt::integer(static_cast<std::int64_t>(counters.requests)) + " respostas; recebidos " +
                       Fmt::bytes(counters.rxBytes) + " e enviados " + Fmt::bytes(counters.txBytes);
    if (cpu) line += "; CPU média " + Fmt::percent(cpu->first, 1) + " (máx. " + Fmt::percent(cpu->second, 1) + ")";
    if (state.memoryMaxMB) line += "; memória até " + Fmt::number(*state.memoryMaxMB, 1) + " MB";
    info(line);

    // Free before the client reads the result, so its next test finds the slot free.
    session_.release(result);
    if (!sendResult) return true;
    std::optional<ServerMessage::CPUSummary> summary;
    if (cpu) summary = ServerMessage::CPUSummary{cpu->first, cpu->second};
    return session_.send(ServerMessage::loadResult(rawValue(reason), seconds, counters, summary));
}

ProbeTestRecord LoadTestHandler::record(const std::string& peer, const std::optional<std::string>& client,
                                        ProbeLoadEndReason reason, double seconds, const LoadCounters& counters,
                                        std::optional<std::pair<double, double>> cpu,
                                        std::optional<double> memoryMaxMB) {
    ProbeTestRecord r;
    r.kind = ProbeTestKind::load;
    r.peer = peer;
    r.client = client;
    r.date = std::chrono::system_clock::now();
    r.seconds = seconds;
    r.rxBytes = counters.rxBytes;
    r.txBytes = counters.txBytes;
    r.rxMbps = seconds > 0 ? static_cast<double>(counters.rxBytes) * 8 / seconds / 1e6 : 0;
    r.txMbps = seconds > 0 ? static_cast<double>(counters.txBytes) * 8 / seconds / 1e6 : 0;
    if (cpu) {
        r.cpuAvg = cpu->first;
        r.cpuMax = cpu->second;
    }
    r.stopped = false;
    ProbeLoadSummary summary;
    summary.reason = reason;
    summary.peakActive = counters.peak;
    summary.accepted = counters.accepted;
    summary.rejected = counters.rejected;
    summary.closedByClient = counters.closedByClient;
    summary.dropped = counters.dropped;
    summary.requests = counters.requests;
    summary.memoryMaxMB = memoryMaxMB;
    r.load = summary;
    return r;
}

}  // namespace kestrava::detail
