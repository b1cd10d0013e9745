#include "ProbeServer/Server/UDP/UDPTestHandler.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <netinet/in.h>
#include <utility>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Threads/ThreadStartError.hpp"
#include "ProbeServer/Engine/UDP/UDPSendPlan.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Server/ControlSession.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Server/UDP/UDPDownloadSender.hpp"
#include "ProbeServer/Server/UDP/UDPService.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava {

namespace {

Duration durationOf(const UDPParams& params) { return durationFromSeconds(params.duration); }

// The first whole step of 250 ms after now.
UptimeInstant nextTick(UptimeInstant tick, UptimeInstant now) {
    if (tick > now) return tick;
    const auto steps = (now - tick) / UDPTestHandler::tick + 1;
    return tick + steps * UDPTestHandler::tick;
}

std::string endWord(bool stopped) { return stopped ? "interrompido pelo app" : "concluído"; }

}  // namespace

UDPTestHandler::UDPTestHandler(ControlSession& session) : session_(session) {}

UDPTestHandler::~UDPTestHandler() {
    // A sender never outlives the session's wish to stop it.
    if (auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_)) (*down)->stop->set();
}

std::string UDPTestHandler::clientAddress() const { return session_.peer().description(); }

void UDPTestHandler::info(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->info(message);
}
void UDPTestHandler::warning(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->warning(message);
}
void UDPTestHandler::debug(const std::string& message) const {
    if (ProbeLogger* logger = session_.logger()) logger->debug(message);
}

std::string UDPTestHandler::detail(const UDPParams& params) {
    return Fmt::speed(params.rateMbps) + ", " + std::to_string(params.packetSize) + " bytes, " +
           Fmt::duration(params.duration);
}

void UDPTestHandler::toNone() {
    // Also without a state of our own yet: a download that fails to start from
    // the request itself must not leave the session inside a test.
    state_ = std::monostate{};
    session_.endHandledTest();
}

std::optional<UDPUploadState> UDPTestHandler::takeUpload() {
    const auto& token = session_.token();
    std::optional<UDPUploadState> taken;
    if (!token) return taken;
    session_.core().udpUpload.with([&](std::optional<UDPUploadState>& upload) {
        if (upload && upload->session == *token) {
            taken = std::exchange(upload, std::nullopt);
        }
    });
    return taken;
}

void UDPTestHandler::clearRegistration() {
    if (const auto& token = session_.token())
        if (const SessionEntryRef entry = session_.core().session(*token)) entry->clearRegistration();
}

// ---- requests and events ----

std::optional<bool> UDPTestHandler::onRequest(const ProbeRequest& request) {
    if (const auto* params = std::get_if<UDPParams>(&request.value)) return onUDP(*params);
    if (const auto* done = std::get_if<ProbeRequest::UdpDone>(&request.value)) {
        // Outside an upload, or a second one: ignored, without a reply.
        if (auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_); up && !(*up)->done)
            (*up)->done = UDPUploadRun::Done{done->sent, UptimeClock::now()};
        return true;
    }
    return std::nullopt;
}

std::optional<bool> UDPTestHandler::onEvent(const SessionEvent& event) {
    if (const auto* done = std::get_if<SessionEvent::UDPSendDone>(&event.value))
        return onUDPSendDone(done->sent, done->run);
    if (std::holds_alternative<SessionEvent::UDPRegistered>(event.value)) return onRegistered();
    return std::nullopt;
}

bool UDPTestHandler::onRegistered() {
    const auto* wait = std::get_if<UDPDownWait>(&state_);
    const auto& token = session_.token();
    // Outside a wait the registration stays for the next "udp" request.
    if (!wait || !token) return true;
    const SessionEntryRef entry = session_.core().session(*token);
    if (!entry) return true;
    const auto registration = entry->takeRegistration();
    if (!registration || UptimeClock::now() - registration->at > UDPService::registrationMaxAge) return true;
    const UDPParams params = wait->params;
    return startUDPDownload(params, *registration);
}

// ---- the request ----

bool UDPTestHandler::onUDP(const UDPParams& params) {
    if (const auto refused = session_.refuseTestRequest("UDP")) return *refused;
    const SessionToken token = *session_.token();
    const ProbeTestKind kind =
        params.direction == UDPTestDirection::upload ? ProbeTestKind::udpUpload : ProbeTestKind::udpDownload;

    ProbeLiveTest live;
    live.kind = kind;
    live.peer = session_.peer();
    live.client = session_.client();
    live.duration = params.duration;
    live.stage = ProbeLiveTest::Stage::preparing;
    live.startedAt = std::chrono::system_clock::now();
    live.rateMbps = params.rateMbps;
    if (!session_.acquire(token, kind, detail(params), live)) return session_.busyReply();
    session_.beginHandledTest(this, kind);
    ServerCore& core = session_.core();
    const UptimeInstant now = UptimeClock::now();

    if (params.direction == UDPTestDirection::download) {
        std::optional<UDPRegistration> registration;
        if (const SessionEntryRef entry = core.session(token)) registration = entry->takeRegistration();
        if (registration && now - registration->at <= UDPService::registrationMaxAge)
            return startUDPDownload(params, *registration);
        state_ = UDPDownWait{params, now + registrationWait};
        return true;
    }

    // The counter is sized outside the lock; the one it replaces is freed outside it too.
    const UDPSendPlan plan{params.rateMbps, params.packetSize, params.duration};
    std::optional<UDPUploadState> fresh = UDPUploadState{token, UDPReceiveCounter(plan.packetCount()), std::nullopt};
    core.udpUpload.with([&](std::optional<UDPUploadState>& upload) { std::swap(upload, fresh); });
    fresh.reset();

    auto run = std::make_shared<UDPUploadRun>();
    run->params = params;
    run->started = now;
    run->deadline = now + durationOf(params) + overtime;
    run->nextTick = now + tick;
    state_ = run;
    session_.updateLive([](ProbeLiveTest& test) {
        test.stage = ProbeLiveTest::Stage::running;
        test.startedAt = std::chrono::system_clock::now();
    });
    return session_.send(ServerMessage::ready(core.port()));
}

bool UDPTestHandler::startUDPDownload(const UDPParams& params, const UDPRegistration& registration) {
    ServerCore& core = session_.core();
    if (!session_.send(ServerMessage::ready(core.port()))) {
        toNone();
        session_.release(std::nullopt);
        return false;
    }
    auto run = std::make_shared<UDPDownRun>();
    run->params = params;
    run->started = UptimeClock::now();
    run->nextTick = run->started + tick;
    run->target = registration.address;
    run->id = ++downloads_;

    UDPDownloadSender::Job job;
    job.endpoint = &core.udp();
    job.to = registration.address;
    job.route = registration.route;
    job.token = *session_.token();
    job.params = params;
    job.stop = run->stop;
    job.serverStop = core.stopFlag();
    job.sent = run->sent;
    job.refusedReplies = &core.refusedReplies;
    job.logger = core.logger();
    job.queue = session_.queue();
    job.run = run->id;
    try {
        core.threads().spawn("Kestrava.probe.udp.send", QualityOfService::userInteractive,
                             [job] { UDPDownloadSender::run(job); });
    } catch (const ThreadStartError& error) {
        toNone();
        warning("Teste UDP download de " + clientAddress() + ": " + error.what());
        const bool sent = session_.sendError("internal", "Não foi possível iniciar o envio UDP.");
        session_.release(std::nullopt);
        return sent;
    }
    state_ = run;
    session_.updateLive([](ProbeLiveTest& test) {
        test.stage = ProbeLiveTest::Stage::running;
        test.startedAt = std::chrono::system_clock::now();
    });
    debug("UDP download para " + IPv4Address(registration.address.sin_addr).description() + ":" +
          std::to_string(ntohs(registration.address.sin_port)));
    return true;
}

// ---- the ends ----

ProbeTestRecord UDPTestHandler::downloadRecord(const std::string& peer, const std::optional<std::string>& client,
                                               const UDPParams& params, std::int64_t sent, double seconds,
                                               bool stopped) {
    ProbeTestRecord record;
    record.kind = ProbeTestKind::udpDownload;
    record.peer = peer;
    record.client = client;
    record.date = std::chrono::system_clock::now();
    record.seconds = seconds;
    record.txBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(sent, 0)) *
                     static_cast<std::uint64_t>(std::max<std::int64_t>(params.packetSize, 0));
    record.txMbps = seconds > 0 ? static_cast<double>(record.txBytes) * 8.0 / seconds / 1e6 : 0.0;
    record.udpSent = sent;
    record.stopped = stopped;
    return record;
}

ProbeTestRecord UDPTestHandler::uploadRecord(const std::string& peer, const std::optional<std::string>& client,
                                             const UDPSummary& summary, std::uint64_t rxBytes, double seconds,
                                             bool stopped) {
    ProbeTestRecord record;
    record.kind = ProbeTestKind::udpUpload;
    record.peer = peer;
    record.client = client;
    record.date = std::chrono::system_clock::now();
    record.seconds = seconds;
    record.rxBytes = rxBytes;
    record.rxMbps = summary.mbps.value_or(0.0);
    record.udpSent = summary.sent;
    record.udpReceived = summary.received;
    record.udpLost = summary.lost;
    record.udpJitterMs = summary.jitterMs;
    record.stopped = stopped;
    return record;
}

bool UDPTestHandler::onUDPSendDone(std::int64_t sent, std::uint64_t runID) {
    auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_);
    // A sender of a test that already ended, however late it reports.
    if (!down || (*down)->id != runID) return true;
    const std::shared_ptr<UDPDownRun> run = *down;
    toNone();
    clearRegistration();
    const double seconds = secondsBetween(run->started, UptimeClock::now());
    ProbeTestRecord record =
        downloadRecord(clientAddress(), session_.client(), run->params, sent, seconds, run->byClient);
    info("Teste UDP download com " + clientAddress() + " " + endWord(run->byClient) + ": " + record.summary());
    // Free before the client hears of the end, so its next test finds the slot free.
    session_.release(std::move(record));
    return session_.send(ServerMessage::udpDone(sent, run->byClient));
}

bool UDPTestHandler::finishUDPUpload(std::optional<std::uint64_t> sent, bool stopped) {
    auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_);
    if (!up) return true;
    const std::shared_ptr<UDPUploadRun> run = *up;
    toNone();
    const std::optional<UDPUploadState> upload = takeUpload();
    if (!upload) {
        session_.release(std::nullopt);
        return true;
    }
    const UDPReceiveCounter& counter = upload->counter;
    std::int64_t sentCount = 0;
    if (sent)
        sentCount = static_cast<std::int64_t>(
            std::min<std::uint64_t>(*sent, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    else if (counter.maxSeq)
        sentCount = static_cast<std::int64_t>(*counter.maxSeq) + 1;
    const UDPSummary summary = counter.summary(sentCount);
    if (summary.received == 0 && sentCount > 0)
        warning("Teste UDP upload de " + clientAddress() + ": nenhum pacote chegou (" + std::to_string(sentCount) +
                " enviados). O Firewall pode estar bloqueando UDP na porta " + std::to_string(session_.core().port()) +
                ".");
    const double seconds = summary.seconds.value_or(secondsBetween(run->started, UptimeClock::now()));
    ProbeTestRecord record = uploadRecord(clientAddress(), session_.client(), summary, counter.bytes, seconds, stopped);
    info("Teste UDP upload com " + clientAddress() + " " + endWord(stopped) + ": " + record.summary() + " (recebidos " +
         std::to_string(summary.received) + " de " + std::to_string(summary.sent) + ", duplicados " +
         std::to_string(summary.duplicates) + ", fora de ordem " + std::to_string(summary.outOfOrder) + ")");
    session_.release(std::move(record));
    return session_.send(ServerMessage::udpResult(UDPTestDirection::upload, summary, stopped));
}

// ---- stop, timers, clean-up ----

bool UDPTestHandler::onStop() {
    if (auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_)) {
        const auto done = (*up)->done;
        return finishUDPUpload(done ? std::optional<std::uint64_t>(done->sent) : std::nullopt, true);
    }
    if (std::holds_alternative<UDPDownWait>(state_)) {
        toNone();
        const bool ok = session_.send(ServerMessage::udpDone(0, true));
        session_.release(std::nullopt);
        return ok;
    }
    if (auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_)) {
        // The sender's UDPSendDone finishes the test.
        (*down)->byClient = true;
        (*down)->stop->set();
    }
    return true;
}

UptimeInstant UDPTestHandler::nextDeadline(UptimeInstant now) {
    if (auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_)) {
        const UDPUploadRun& run = **up;
        return run.done ? now + poll : std::min(run.deadline, run.nextTick);
    }
    if (const auto* wait = std::get_if<UDPDownWait>(&state_)) return wait->deadline;
    if (auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_)) return (*down)->nextTick;
    return now + EventQueue<SessionEvent>::longestWait;
}

bool UDPTestHandler::onTimers(UptimeInstant now) {
    if (auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_)) {
        const std::shared_ptr<UDPUploadRun> run = *up;
        return uploadTimers(*run, now);
    }
    if (const auto* wait = std::get_if<UDPDownWait>(&state_)) {
        if (now < wait->deadline) return true;
        toNone();
        warning("Teste UDP download de " + clientAddress() + ": o registro KVQR não chegou");
        const bool ok = session_.sendError(
            "timeout",
            "O registro UDP (KVQR) do app não chegou em 5 s: confira se o firewall deste computador libera UDP na "
            "porta do Probe.");
        session_.release(std::nullopt);
        return ok;
    }
    if (auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_)) {
        const std::shared_ptr<UDPDownRun> run = *down;
        return downRunningTimers(*run, now);
    }
    return true;
}

bool UDPTestHandler::uploadTimers(UDPUploadRun& run, UptimeInstant now) {
    const auto& token = session_.token();
    ServerCore& core = session_.core();
    if (run.done) {
        const auto lastArrival = core.udpUpload.with([&](const std::optional<UDPUploadState>& upload) {
            std::optional<std::optional<UptimeInstant>> found;
            if (upload && token && upload->session == *token) found = upload->lastArrival;
            return found;
        });
        const bool silent = !lastArrival || !*lastArrival || now - **lastArrival >= quiet;
        const bool waitedEnough = now - run.done->at >= afterDone;
        if (silent || waitedEnough) return finishUDPUpload(run.done->sent, false);
        return true;
    }
    if (now >= run.deadline) {
        toNone();
        (void)takeUpload();
        warning("Teste UDP upload de " + clientAddress() + ": udpDone não chegou");
        const bool ok = session_.sendError("timeout", "O teste UDP passou da duração e o app não enviou udpDone.");
        session_.release(std::nullopt);
        return ok;
    }
    if (now >= run.nextTick) {
        run.nextTick = nextTick(run.nextTick, now);
        const auto [packets, bytes] = core.udpUpload.with([&](const std::optional<UDPUploadState>& upload) {
            if (upload && token && upload->session == *token)
                return std::pair<std::int64_t, std::uint64_t>(upload->counter.unique, upload->counter.bytes);
            return std::pair<std::int64_t, std::uint64_t>(0, 0);
        });
        const double rx = run.window.add(now, bytes, 0).first;
        if (now >= run.started) {
            const double elapsed = std::min(run.params.duration, secondsBetween(run.started, now));
            session_.updateLive([&, packets = packets](ProbeLiveTest& test) {
                test.elapsed = elapsed;
                test.packets = packets;
                test.rxMbps = rx;
            });
        }
    }
    return true;
}

bool UDPTestHandler::downRunningTimers(UDPDownRun& run, UptimeInstant now) {
    if (now - run.started > durationOf(run.params) + overtime) {
        run.stop->set();
        toNone();
        clearRegistration();
        warning("Teste UDP download de " + clientAddress() + ": o envio não terminou a tempo");
        const bool ok = session_.sendError("internal", "O envio UDP não terminou a tempo.");
        session_.release(std::nullopt);
        return ok;
    }
    if (now >= run.nextTick) {
        run.nextTick = nextTick(run.nextTick, now);
        const std::uint64_t packets = run.sent->bytes.load();
        const std::uint64_t bytes =
            packets * static_cast<std::uint64_t>(std::max<std::int64_t>(run.params.packetSize, 0));
        const double tx = run.window.add(now, 0, bytes).second;
        if (now >= run.started) {
            const double elapsed = std::min(run.params.duration, secondsBetween(run.started, now));
            session_.updateLive([&](ProbeLiveTest& test) {
                test.elapsed = elapsed;
                test.packets = static_cast<std::int64_t>(packets);
                test.txMbps = tx;
            });
        }
    }
    return true;
}

void UDPTestHandler::cleanup() {
    if (std::holds_alternative<std::monostate>(state_)) return;
    std::optional<ProbeTestRecord> record;
    const UptimeInstant now = UptimeClock::now();
    if (auto* up = std::get_if<std::shared_ptr<UDPUploadRun>>(&state_)) {
        const std::shared_ptr<UDPUploadRun> run = *up;
        if (const auto upload = takeUpload()) {
            const UDPReceiveCounter& counter = upload->counter;
            const std::int64_t sent = counter.maxSeq ? static_cast<std::int64_t>(*counter.maxSeq) + 1 : 0;
            const UDPSummary summary = counter.summary(sent);
            // As a stopped upload counts it: the arrivals' span, or the time
            // since the start when fewer than two packets span anything.
            const double seconds = summary.seconds.value_or(secondsBetween(run->started, now));
            record = uploadRecord(clientAddress(), session_.client(), summary, counter.bytes, seconds, true);
        }
    } else if (auto* down = std::get_if<std::shared_ptr<UDPDownRun>>(&state_)) {
        const std::shared_ptr<UDPDownRun> run = *down;
        run->stop->set();
        clearRegistration();
        record =
            downloadRecord(clientAddress(), session_.client(), run->params,
                           static_cast<std::int64_t>(run->sent->bytes.load()), secondsBetween(run->started, now), true);
    }
    toNone();
    info("Teste com " + clientAddress() + " interrompido: " + session_.interruption() +
         (record ? " (" + record->summary() + ")" : std::string()));
    session_.release(std::move(record));
}

}  // namespace kestrava
